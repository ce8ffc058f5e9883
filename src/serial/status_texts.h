#pragma once

#include <QString>

namespace tavolin::status_text {

// What the status strip says; the session sets them and the windows show them as they come.
inline QString offLine() {
    return QStringLiteral("Status: Off Line");
}
inline QString onLine() {
    return QStringLiteral("Status: On Line");
}
inline QString noCarrier() {
    return QStringLiteral("Status: No Carrier");
}
inline QString lineLost() {
    return QStringLiteral("Status: Line Lost");
}
inline QString gettingPlayerInfo() {
    return QStringLiteral("Status: *Getting Player Info*");
}
inline QString outputPaused() {
    return QStringLiteral("Status: *** Output Paused ***");
}
// The server does not mark where its answers begin and end.
inline QString repliesNotMarked() {
    return QStringLiteral("Status: Replies not marked");
}
// The beginning every status text shares; alone, it is the dark phase of the blink.
inline QString prefix() {
    return QStringLiteral("Status: ");
}

}  // namespace tavolin::status_text
