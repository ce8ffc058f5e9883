#pragma once

#include <QString>
#include <QStringView>

#include "session/text_style.h"

namespace tavolin {

// What the output box shows of a command the player sent, while View > Echo Commands is on:
// "> " and the command, so that it stands apart from the server's text also without colour, in
// the log and on the clipboard. A log-in or password command shows its password as "********".
QString echoText(QStringView sent);
// The command with its password, if it holds one, replaced by "********": "connect Name pw"
// (also "co", "cr", "create" ...), "@password old=new", "@newpassword Name=pw".
QString maskedCommand(QStringView sent);
// The echo is drawn in the palette's grey over its whole length.
StyleRuns echoRuns(qsizetype length);

}  // namespace tavolin
