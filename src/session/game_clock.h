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

}  // namespace tavolin
