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

}  // namespace lag_meter

}  // namespace tavolin
