#pragma once

#include <QString>
#include <optional>

namespace tavolin {

// The game clock: a stopwatch of hours and minutes counted in timer ticks.
namespace game_clock {

// The caption while the clock is off, and at the moment it is switched on.
QString offCaption();
QString startCaption();

}  // namespace game_clock

class GameClock {
public:
    // Switches the clock on (from 00:00) or off; returns the new caption.
    QString switchClock(bool on);
    // One tick; returns the new caption on the tick that completes a minute.
    std::optional<QString> tick();
    bool running() const { return ClockSeconds >= 0; }

    int ClockSeconds = -1;  // -1 while the clock is off
    int ClockMinutes = -1;
    int ClockHours = -1;
};

// The lag meter: seconds the server owes an answer, a colour from 30 and another from 60.
namespace lag_meter {

enum class Colour { Grey, Yellow, Red };

struct Change {
    QString caption;
    std::optional<Colour> colour;  // set only on the tick that changes it
};

QString caption(int seconds);
// The caption while nothing is being measured.
QString restCaption();
// The caption while the server gives nothing to measure by.
QString unmeasuredCaption();

}  // namespace lag_meter

// The replies the server owes and how long the oldest has been waited for.
class LagMeter {
public:
    int PendingReplies() const { return PendingReplies_; }
    int LagSeconds() const { return LagSeconds_; }

    // A command went to the server: one more answer is owed, if answers can be told.
    void replyOwed() {
        if (measuring_) {
            ++PendingReplies_;
        }
    }
    // The server does not mark its answers: none is owed, and none is counted until measuring
    // starts again.
    void stopMeasuring() {
        measuring_ = false;
        reset();
    }
    void startMeasuring() { measuring_ = true; }
    bool measuring() const { return measuring_; }
    // The server answered one command: one reply less is owed (never below none) and the meter
    // starts again. Returns the wait it ended.
    int answerOneReply();
    // Nothing is owed any more.
    void reset();
    // One tick; nothing while no reply is owed.
    std::optional<lag_meter::Change> tick();

private:
    int PendingReplies_ = 0;
    int LagSeconds_ = 0;
    bool measuring_ = true;
};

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
