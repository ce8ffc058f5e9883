#include "session/password_commands.h"

#include <array>
#include <utility>

#include "serial/wipe.h"

namespace tavolin {

namespace {

constexpr QStringView Hidden = u"********";
// Fuzzball lets a wizard put it before a command to pass over the room's actions.
constexpr QChar OverrideToken = u'!';

// Where a command carries its password, in the words after its own.
enum class PasswordPlace {
    AfterName,    // "connect Name pw": a name, then the password
    AfterWord,    // "@password old=new": everything after the command's word
    AfterEquals,  // "@newpassword Name=pw": what follows the first "="
};

// A command that carries a password, as the servers take its word: `word`, or a beginning of it
// of at least `shortest` letters, in any letter case; with `anyEnding` a word that begins with
// those letters and goes on in any way (Fuzzball takes every word that begins "co" for connect).
struct PasswordCommand {
    QStringView word;
    qsizetype shortest;
    bool anyEnding;
    PasswordPlace place;
    // Before the log-in the server takes it as the log-in of the name that follows it.
    bool logsIn;
};

// Every command that carries a password: the log-in commands of Fuzzball (any word beginning
// "co" or "cr"), of MUSH servers ("cd" and "ch", connecting dark or hidden), and the password
// commands of a connected player or wizard ("@password" from "@pa" on, "@pcreate" from "@pc" on,
// "@newpassword" in full).
constexpr std::array<PasswordCommand, 7> Commands = {{
    {u"connect", 2, true, PasswordPlace::AfterName, true},
    {u"create", 2, true, PasswordPlace::AfterName, false},
    {u"cd", 2, false, PasswordPlace::AfterName, true},
    {u"ch", 2, false, PasswordPlace::AfterName, true},
    {u"@password", 3, false, PasswordPlace::AfterWord, false},
    {u"@pcreate", 3, false, PasswordPlace::AfterEquals, false},
    {u"@newpassword", 12, false, PasswordPlace::AfterEquals, false},
}};

bool takes(const PasswordCommand& command, QStringView word) {
    if (word.size() < command.shortest ||
        !word.startsWith(command.word.first(command.shortest), Qt::CaseInsensitive)) {
        return false;
    }
    return command.anyEnding || (word.size() <= command.word.size() &&
                                 command.word.startsWith(word, Qt::CaseInsensitive));
}

const PasswordCommand* commandOf(QStringView word) {
    for (const PasswordCommand& command : Commands) {
        const bool overridden = command.word.startsWith(u'@') && word.startsWith(OverrideToken);
        if (takes(command, word) || (overridden && takes(command, word.sliced(1)))) {
            return &command;
        }
    }
    return nullptr;
}

// `line` as the server reads it: white space as blanks, a backspace or delete taking back the
// character before it, and other control characters dropped.
QString readAsServer(QStringView line) {
    QString read;
    read.reserve(line.size());
    for (const QChar c : line) {
        const char16_t unit = c.unicode();
        if (unit == u'\b' || unit == u'\x7f') {
            read.chop(1);
        } else if (c.isSpace()) {
            read += u' ';
        } else if (unit >= 0x20 && (unit < 0x7f || unit > 0x9f)) {
            read += c;
        }
    }
    return read;
}

// The first word of `text` and what follows the blanks after it.
std::pair<QStringView, QStringView> splitWord(QStringView text) {
    text = text.trimmed();
    const qsizetype end = text.indexOf(u' ');
    if (end < 0) {
        return {text, {}};
    }
    return {text.first(end), text.sliced(end).trimmed()};
}

// The line with its password hidden; nothing when it holds none.
std::optional<QString> masked(QStringView read) {
    const auto [word, rest] = splitWord(read);
    const PasswordCommand* command = commandOf(word);
    if (command == nullptr || rest.isEmpty()) {
        return std::nullopt;
    }
    switch (command->place) {
        case PasswordPlace::AfterName: {
            const auto [name, password] = splitWord(rest);
            if (password.isEmpty()) {
                return std::nullopt;
            }
            return QString(word + u' ' + name + u' ' + Hidden);
        }
        case PasswordPlace::AfterWord:
            return QString(word + u' ' + Hidden);
        case PasswordPlace::AfterEquals: {
            // Without "=" the whole of it may be the password, mistyped.
            const qsizetype equals = rest.indexOf(u'=');
            if (equals < 0) {
                return QString(word + u' ' + Hidden);
            }
            if (equals + 1 == rest.size()) {
                return std::nullopt;
            }
            return QString(word + u' ' + rest.first(equals + 1) + Hidden);
        }
    }
    return std::nullopt;
}

}  // namespace

QString maskedCommand(QStringView line) {
    QString read = readAsServer(line);
    std::optional<QString> shown = masked(read);
    wipe(read);
    return shown ? *shown : line.toString();
}

std::optional<QString> loggedInName(QStringView line) {
    QString read = readAsServer(line);
    const auto [word, rest] = splitWord(read);
    const PasswordCommand* command = commandOf(word);
    std::optional<QString> name;
    if (command != nullptr && command->logsIn) {
        const auto [named, password] = splitWord(rest);
        if (!password.isEmpty()) {
            name = named.toString();
        }
    }
    wipe(read);
    return name;
}

}  // namespace tavolin
