#pragma once

#include <QString>
#include <QStringList>

#include "serial/line_speeds.h"
#include "version.h"

namespace tavolin {

// The whole program's shared variables, owned by the main window for the whole run.
// The output box keeps its own line count and row width (OutputModel); the receive path
// keeps the unfinished line (ReceivePath::LineBuffer).
struct SharedState {
    QString VersionText = QString::fromLatin1(ProgramVersion);
    // Speed names by the serial line's speed index (0..4).
    QStringList BaudRates;
    // The sentences of a room player-list reply, in matching order.
    QStringList WhoSentences;
    bool OutputPaused = false;
    QString RoomName;
    qint64 RoomRef = 0;
    bool Logging = false;
    int RecordingKey = -1;
    QString ProgramPath;
    QString PicturePath;

    int PendingReplies = 0;
    int LagSeconds = 0;
    int WhoMode = 0;  // 0 none, -1 room list ("who"), 2 full list ("WHO")
    int WhoLineCount = 0;
    QString ListName;
    int ClockSeconds = -1;  // -1 while the game clock is off
    int ClockMinutes = -1;
    int ClockHours = -1;
    bool PictureAutoShow = true;
};

// The server answered one command: one reply less is owed (never below none) and the lag
// meter starts again.
inline void answerOneReply(SharedState& state) {
    if (state.PendingReplies > 0) {
        --state.PendingReplies;
    }
    state.LagSeconds = 0;
}

// The session's states; the enabled marks of the window follow them.
enum class SessionState { PortClosed, PortOpen, SessionReady };

inline SharedState initialSharedState() {
    SharedState state;
    state.BaudRates = lineSpeedNames();
    state.WhoSentences = {QStringLiteral("You are the only one awake here."),
                          QStringLiteral("is idle here."),
                          QStringLiteral("is asleep here."),
                          QStringLiteral("The only puppet here is"),
                          QStringLiteral("The players awake here are"),
                          QStringLiteral("The idlers here are"),
                          QStringLiteral("The sleepers here are"),
                          QStringLiteral("The puppets here are")};
    return state;
}

// What the program sends to the modem and the server when the session changes state.
namespace commands {
inline constexpr auto ModemSetup = "AT&FE1M1Q0V1X1S11=60";
inline constexpr const char* Initialize[] = {
    "@set me=_arrive/vyrt:&[vyrt] {ref:here} {name:here}",
    "OUTPUTPREFIX [on]",
    "OUTPUTSUFFIX [off]",
};
inline constexpr const char* Quit[] = {"@set me=_arrive/vyrt:", "QUIT"};
}  // namespace commands

}  // namespace tavolin
