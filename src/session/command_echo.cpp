/*
 * Builds a command's echo as text and as one style run; echoRuns must be given the length of
 * echoText's result, prefix and mask included, not the command's.
 */
#include "session/command_echo.h"

#include "session/line_encoding.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

// The palette's grey, bright black.
constexpr std::uint8_t EchoColour = 8;

}  // namespace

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
