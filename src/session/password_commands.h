#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace tavolin {

// `line` with its password, if it holds one, replaced by "********". The line is read as the
// server reads it: words apart at any white space (a tab too), a backspace or delete taking back
// the character before it, other control characters dropped, a wizard's "!" before an @-command
// passed over. A line that holds no password comes back as it is.
QString maskedCommand(QStringView line);

// The character that `line` logs in, when it is a log-in command with a name and a password.
std::optional<QString> loggedInName(QStringView line);

}  // namespace tavolin
