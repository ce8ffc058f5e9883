#pragma once

#include <QString>

namespace tavolin {

// The longest line the program handles as one, from the server or to it: a received line is
// broken there, a macro line cut.
inline constexpr qsizetype MaxLineLength = 32 * 1024;

// The one rule for writing to the server, as the main window offers it to every sender:
// a command is its text followed by one carriage return; nothing goes back to the line, and only
// the output box may show it (the echo of sent commands).
class LineSender {
public:
    virtual ~LineSender() = default;
    // Writes `text` unchanged.
    virtual void SendText(const QString& text) = 0;
    // Writes `text` and one carriage return in one write.
    virtual void SendLine(const QString& text) = 0;
    // Whether a line sent now reaches the server, rather than a modem without a call, which
    // would echo it. A sender that is no line (a recorder in a test) takes every line.
    virtual bool ReachesServer() const { return true; }
};

}  // namespace tavolin
