#pragma once

#include <QString>
#include <QStringView>

#include "session/password_commands.h"
#include "session/text_style.h"

namespace tavolin {

// What the output box shows of a command the player sent, while View > Echo Commands is on:
// "> " and the command, so that it stands apart from the server's text also without colour, in
// the log and on the clipboard. A command that carries a password shows it as "********"
// (maskedCommand).
QString echoText(QStringView sent);
// The echo is drawn in the palette's grey over its whole length.
StyleRuns echoRuns(qsizetype length);

}  // namespace tavolin
