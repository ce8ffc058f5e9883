#include "session/clock_and_lag.h"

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

QString switchClock(SharedState& state, bool on) {
    const int start = on ? 0 : -1;
    state.ClockSeconds = start;
    state.ClockMinutes = start;
    state.ClockHours = start;
    return on ? startCaption() : offCaption();
}

std::optional<QString> tick(SharedState& state) {
    if (state.ClockSeconds < 0 || ++state.ClockSeconds < 60) {
        return std::nullopt;
    }
    state.ClockSeconds = 0;
    if (++state.ClockMinutes >= 60) {
        state.ClockMinutes = 0;
        ++state.ClockHours;
    }
    return QStringLiteral("Game Time: ") + twoDigits(state.ClockHours) + QLatin1Char(':') +
           twoDigits(state.ClockMinutes);
}

}  // namespace game_clock

namespace lag_meter {

QString caption(int seconds) {
    return QStringLiteral(" Current Lag: %1 secs").arg(seconds);
}

std::optional<Change> tick(SharedState& state) {
    if (state.PendingReplies <= 0) {
        return std::nullopt;
    }
    ++state.LagSeconds;
    Change change{caption(state.LagSeconds), std::nullopt};
    if (state.LagSeconds == 30) {
        change.colour = Colour::Yellow;
    } else if (state.LagSeconds == 60) {
        change.colour = Colour::Red;
    }
    return change;
}

QString restCaption() {
    return QStringLiteral(" Current Lag:");
}

}  // namespace lag_meter

QString CallState::status(bool lineOpen) const {
    if (!lineOpen) {
        return QStringLiteral("Status: Off Line");
    }
    return noCarrier_ ? QStringLiteral("Status: No Carrier") : QStringLiteral("Status: On Line");
}

void CallState::lineOpened() {
    noCarrier_ = false;
    sessionEndOwed_ = false;
}

void CallState::callBegan() {
    noCarrier_ = false;
}

void CallState::ended(SharedState& state) {
    noCarrier_ = true;
    sessionEndOwed_ = true;
    state.PendingReplies = 0;
    state.LagSeconds = 0;
    state.WhoMode = 0;
    state.WhoLineCount = 0;
}

}  // namespace tavolin
