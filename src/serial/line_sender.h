#pragma once

#include <QString>

namespace tavolin {

// The longest line the program handles as one, from the server or to it: a received line is
// broken there, a macro line cut.
inline constexpr qsizetype MaxLineLength = 32 * 1024;

// How a line goes out, as its sender says it.
struct SendOptions {
    enum class Echo {
        // Shown, and logged, by the echo of sent commands once it reached the server, the
        // password of a password command masked; never while the server hides what it reads.
        Shown,
        // The program's own line (the modem's or the session's set-up, the farewell's room
        // marker, a redial): never shown.
        Never,
    };
    Echo echo = Echo::Shown;
    // One answer is owed for it once it reached the server: the lag meter waits for it.
    bool countsAsReply = false;
    // It goes into the macro being recorded, unless the server hides what it reads.
    bool recorded = false;
};

// The one way to the server for every sender (the session's own lines, the input line, the
// buttons, the player list, the connect dialog, the log-in after a call, macro playback): a
// line is its text followed by one carriage return, in the line's character set; nothing goes
// back to the line, and only the output box may show it (the echo of sent commands).
class LineSender {
public:
    virtual ~LineSender() = default;
    // Writes `text` and one carriage return in one write, as `options` say; true when it went
    // on to the server rather than to a modem's commands.
    virtual bool send(const QString& text, const SendOptions& options) = 0;
    // A line from a window or a macro: echoed, owing no answer, not recorded.
    void SendLine(const QString& text) { send(text, SendOptions{}); }
    // Whether a line sent now reaches the server, rather than a modem without a call, which
    // would echo it. A sender that is no line (a recorder in a test) takes every line.
    virtual bool ReachesServer() const { return true; }
    // The bytes written and still waiting to go out on the line.
    virtual qint64 bytesQueued() const { return 0; }
};

}  // namespace tavolin
