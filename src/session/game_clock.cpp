/*
 * Counts timer ticks as seconds and gives the caption of an hours-and-minutes clock. switchClock
 * sets all three counters together, to 0 or to -1, and tick does nothing while the seconds are
 * negative.
 */
#include "session/game_clock.h"

namespace tavolin {

namespace {

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

namespace game_clock {

QString offCaption() {
    return QStringLiteral("Game Time: hh:mm");
}

QString startCaption() {
    return QStringLiteral("Game Time: 00:00");
}

}  // namespace game_clock

QString GameClock::switchClock(bool on) {
    const int start = on ? 0 : -1;
    ClockSeconds = start;
    ClockMinutes = start;
    ClockHours = start;
    return on ? game_clock::startCaption() : game_clock::offCaption();
}

std::optional<QString> GameClock::tick() {
    // A stopped clock stays at -1. On a running one, ticks 1 to 59 end here and the 60th gives
    // 00:01.
    if (ClockSeconds < 0 || ++ClockSeconds < 60) {
        return std::nullopt;
    }
    ClockSeconds = 0;
    if (++ClockMinutes >= 60) {
        ClockMinutes = 0;
        // Hours do not wrap: 99:59 is followed by 100:00.
        ++ClockHours;
    }
    return QStringLiteral("Game Time: ") + twoDigits(ClockHours) + QLatin1Char(':') +
           twoDigits(ClockMinutes);
}

}  // namespace tavolin
