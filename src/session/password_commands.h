#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <span>

namespace tavolin {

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
std::span<const PasswordCommand> passwordCommands();

// `line` with its password, if it holds one, replaced by "********". The line is read as the
// server reads it: words apart at any white space (a tab too), a backspace or delete taking back
// the character before it, other control characters dropped, a wizard's "!" before an @-command
// passed over. A line that holds no password comes back as it is.
QString maskedCommand(QStringView line);

// The character that `line` logs in, when it is a log-in command with a name and a password.
std::optional<QString> loggedInName(QStringView line);

}  // namespace tavolin
