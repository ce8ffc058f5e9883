#pragma once

#include <QString>
#include <optional>

#include "app/shared_state.h"

namespace tavolin {

// The game clock: a stopwatch of hours and minutes counted in timer ticks.
namespace game_clock {

// The caption while the clock is off, and at the moment it is switched on.
QString offCaption();
QString startCaption();
// Switches the clock on (from 00:00) or off; returns the new caption.
QString switchClock(SharedState& state, bool on);
// One tick; returns the new caption on the tick that completes a minute.
std::optional<QString> tick(SharedState& state);

}  // namespace game_clock

// The lag meter: seconds the server owes an answer, a colour from 30 and another from 60.
namespace lag_meter {

enum class Colour { Grey, Yellow, Red };

struct Change {
    QString caption;
    std::optional<Colour> colour;  // set only on the tick that changes it
};

QString caption(int seconds);
// One tick; nothing while no reply is owed.
std::optional<Change> tick(SharedState& state);
// The caption while nothing is being measured.
QString restCaption();

}  // namespace lag_meter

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
    // The call ended: no reply and no player list is owed any more, so the lag meter stops.
    // The session ends too, once what came before the end has been read.
    void ended(SharedState& state);
    bool sessionEndOwed() const { return sessionEndOwed_; }
    void sessionEnded() { sessionEndOwed_ = false; }

private:
    bool noCarrier_ = false;
    bool sessionEndOwed_ = false;
};

}  // namespace tavolin
