#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tavolin {

class Line;
class ReceivePath;

// Reads what the line brings into the receive path. While the output is paused nothing is
// read: what came waits in the line. What the modem echoes of the program's own writing is
// read but never logged. A status the reading sets is told once the event is done, so a long
// player list costs one update of the field, not one per line.
class ReceiveLoop {
public:
    struct Hooks {
        // Whether the session is ready: the receive path reads the server's tags only then.
        std::function<bool()> sessionReady;
        // Something other than the modem's echo came.
        std::function<void()> heard;
        // Everything one event brought is read: the log writes it.
        std::function<void()> finished;
        std::function<void(const QString&)> showStatus;
    };

    ReceiveLoop(ReceivePath& path, Hooks hooks);

    // Reads from `line`, the line chosen.
    void useLine(Line& line) { line_ = &line; }

    bool paused() const { return paused_; }
    // Pausing reads nothing more; the end of a pause reads nothing yet either, receive() does.
    void setPaused(bool paused) { paused_ = paused; }

    // Reads what waits and finishes the event; false, having read nothing, while paused.
    bool receive();
    // Reads everything the line still holds, paused or not, and finishes: what came before the
    // session's end is read before it ends.
    void readAll();

    // Whether the text being read now is logged: the modem's echo is not.
    bool logged() const { return logged_; }
    // The status text set while reading, told once the event is done.
    void holdStatus(const QString& text) { heldStatus_ = text; }
    // Tells the held status, if one was set.
    void tellStatus();

private:
    // Reads what the line has waiting; false when nothing was waiting.
    bool readWaiting();
    void finish();

    ReceivePath& path_;
    Hooks hooks_;
    Line* line_ = nullptr;
    bool paused_ = false;
    bool logged_ = true;
    std::optional<QString> heldStatus_;
};

}  // namespace tavolin
