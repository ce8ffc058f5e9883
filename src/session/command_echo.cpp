#include "session/command_echo.h"

#include "session/line_encoding.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView Hidden = u"********";
// The palette's grey, bright black.
constexpr std::uint8_t EchoColour = 8;

// Whether `word` is `command` or an abbreviation of it of at least two letters, as servers
// take their log-in commands.
bool abbreviates(QStringView word, QStringView command) {
    return word.size() >= 2 && word.size() <= command.size() &&
           command.startsWith(word, Qt::CaseInsensitive);
}

}  // namespace

QString maskedCommand(QStringView sent) {
    const QStringView line = sent.trimmed();
    const qsizetype firstEnd = line.indexOf(u' ');
    const QStringView first = firstEnd < 0 ? line : line.first(firstEnd);
    if (abbreviates(first, u"connect") || abbreviates(first, u"create")) {
        // The name, then whatever follows it is the password.
        const QStringView rest = line.sliced(first.size()).trimmed();
        const qsizetype nameEnd = rest.indexOf(u' ');
        if (nameEnd < 0) {
            return sent.toString();
        }
        return first.toString() + u' ' + rest.first(nameEnd) + u' ' + Hidden;
    }
    if (first.compare(u"@password", Qt::CaseInsensitive) == 0 && firstEnd >= 0) {
        return first.toString() + u' ' + Hidden;
    }
    if (first.compare(u"@newpassword", Qt::CaseInsensitive) == 0 && firstEnd >= 0) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            return first.toString() + u' ' + Hidden;
        }
        return line.first(equals + 1).toString() + Hidden;
    }
    return sent.toString();
}

QString echoText(QStringView sent) {
    return u"> "_s + shownText(maskedCommand(sent));
}

StyleRuns echoRuns(qsizetype length) {
    StyleRuns runs;
    TextStyle grey;
    grey.foreground = EchoColour;
    appendRun(runs, 0, length, grey);
    return runs;
}

}  // namespace tavolin
