#include "session/password_commands.h"

#include <array>
#include <utility>

#include "serial/wipe.h"

namespace tavolin {

namespace {

constexpr QStringView Hidden = u"********";
// Fuzzball lets a wizard put it before a command to pass over the room's actions.
constexpr QChar OverrideToken = u'!';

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

std::span<const PasswordCommand> passwordCommands() {
    return Commands;
}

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
