#pragma once

#include <QString>

namespace tavolin {

// The call to the server as the session follows it: what the status strip says about the
// line, and the session's end when a call ends.
class CallState {
public:
    // The status strip's text for the line.
    QString status(bool lineOpen) const;
    // The line was opened: whatever ended before is over.
    void lineOpened();
    // A call came up.
    void callBegan();
    // The call ended. The session ends too, once what came before the end has been read.
    void ended();
    bool sessionEndOwed() const { return sessionEndOwed_; }
    void sessionEnded() { sessionEndOwed_ = false; }

private:
    bool noCarrier_ = false;
    bool sessionEndOwed_ = false;
};

}  // namespace tavolin
