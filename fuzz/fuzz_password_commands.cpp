// The masking of passwords in sent commands on any line (its bytes read as UTF-8): a line Fuzzball
// reads as a log-in ("co..." or "cr..." and a name and a password, its words apart at any white
// space, a backspace taking back the character before it) or a MUSH's "cd" or "ch" log-in shows
// its first word, the name and "********" alone, and a connect names the character it logs in;
// an "@password" from "@pa" on shows nothing after its first word. Masking what is masked
// changes nothing, and a line whose first word is none of the commands comes back as it is.
#include <QStringList>
#include <cstdint>
#include <optional>

#include "fuzz_check.h"
#include "session/password_commands.h"

namespace {

using namespace tavolin;

// The line as Fuzzball reads it, in words.
QStringList fuzzballWords(const QString& line) {
    QString read;
    for (const QChar c : line) {
        if (c == u'\b' || c == u'\x7f') {
            read.chop(1);
        } else if (c.isSpace()) {
            read += u' ';
        } else if (c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() > 0x9f)) {
            read += c;
        }
    }
    return read.split(u' ', Qt::SkipEmptyParts);
}

bool begins(const QString& word, QStringView letters) {
    return word.startsWith(letters, Qt::CaseInsensitive);
}

bool is(const QString& word, QStringView command) {
    return word.compare(command, Qt::CaseInsensitive) == 0;
}

bool namesAnyCommand(QString word) {
    if (word.startsWith(u"!@")) {
        word.remove(0, 1);
    }
    return begins(word, u"co") || begins(word, u"cr") || is(word, u"cd") || is(word, u"ch") ||
           begins(word, u"@pa") || begins(word, u"@pc") || begins(word, u"@newpassword");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString line =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString masked = maskedCommand(line);
    check(maskedCommand(masked) == masked);

    const QStringList words = fuzzballWords(line);
    const QString first = words.value(0);
    const bool logIn = begins(first, u"co") || is(first, u"cd") || is(first, u"ch");
    if (words.size() >= 3 && (logIn || begins(first, u"cr"))) {
        check(masked == first + u' ' + words[1] + u" ********");
    }
    check(loggedInName(line) ==
          (words.size() >= 3 && logIn ? std::optional<QString>(words[1]) : std::nullopt));
    if (words.size() >= 2 && first.size() >= 3 &&
        QStringView(u"@password").startsWith(first, Qt::CaseInsensitive)) {
        check(masked == first + u" ********");
    }
    if (words.isEmpty() || !namesAnyCommand(words[0])) {
        check(masked == line);
    }
    return 0;
}
