/*
 * Counts timer ticks into a game clock and a lag meter and turns both into captions. Each tick
 * hands back a caption only when there is a new one to show. LagMeter keeps one wait for two ways
 * of counting answers, plain replies and round trips, and byRoundTrips_ decides which of them may
 * end it. CallState keeps the call's flags for the status text.
 */
#include "session/clock_and_lag.h"

#include "serial/status_texts.h"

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
    // The off value of -1 ends the test before the increment, so a stopped clock stays off; the
    // tick that takes 59 to 60 goes on to the minute.
    if (ClockSeconds < 0 || ++ClockSeconds < 60) {
        return std::nullopt;
    }
    ClockSeconds = 0;
    if (++ClockMinutes >= 60) {
        ClockMinutes = 0;
        ++ClockHours;
    }
    return QStringLiteral("Game Time: ") + twoDigits(ClockHours) + QLatin1Char(':') +
           twoDigits(ClockMinutes);
}

namespace lag_meter {

QString caption(int seconds) {
    return QStringLiteral(" Current Lag: %1 secs").arg(seconds);
}

// Longest form first: " Current Lag: 12 secs" gives also " Lag: 12 secs" and " Lag: 12 s"; the
// rest caption has no seconds and gives two forms.
QStringList captionForms(const QString& caption) {
    static const QString whole = QStringLiteral(" Current Lag:");
    static const QString seconds = QStringLiteral(" secs");
    if (!caption.startsWith(whole)) {
        return {caption};
    }
    const QString fewer = QStringLiteral(" Lag:") + caption.sliced(whole.size());
    if (!fewer.endsWith(seconds)) {
        return {caption, fewer};
    }
    return {caption, fewer, fewer.chopped(seconds.size()) + QStringLiteral(" s")};
}

QString restCaption() {
    return QStringLiteral(" Current Lag:");
}

QString unmeasuredCaption() {
    return QStringLiteral(" Lag: not measured");
}

}  // namespace lag_meter

int LagMeter::answerOneReply() {
    if (byRoundTrips_) {
        return 0;
    }
    const int waited = LagSeconds_;
    if (PendingReplies_ > 0) {
        --PendingReplies_;
    }
    LagSeconds_ = 0;
    return waited;
}

void LagMeter::roundTripAsked() {
    ++marksOut_;
    replyOwed();
}

std::optional<int> LagMeter::roundTripAnswered() {
    if (marksOut_ <= 0) {
        return std::nullopt;
    }
    // Marks asked before a reset are still out but no longer owed: with three out and one pending,
    // the first two answers only lower marksOut_ and the third ends the wait.
    const bool owed = byRoundTrips_ && marksOut_ <= PendingReplies_;
    --marksOut_;
    if (!owed) {
        return std::nullopt;
    }
    const int waited = LagSeconds_;
    --PendingReplies_;
    LagSeconds_ = 0;
    return waited;
}

void LagMeter::reset() {
    PendingReplies_ = 0;
    LagSeconds_ = 0;
}

std::optional<lag_meter::Change> LagMeter::tick() {
    if (PendingReplies_ <= 0) {
        return std::nullopt;
    }
    ++LagSeconds_;
    lag_meter::Change change{lag_meter::caption(LagSeconds_), std::nullopt};
    // Equality is enough, as the count rises by one a tick from 0.
    if (LagSeconds_ == 30) {
        change.colour = lag_meter::Colour::Yellow;
    } else if (LagSeconds_ == 60) {
        change.colour = lag_meter::Colour::Red;
    }
    return change;
}

QString CallState::status(bool lineOpen) const {
    if (!lineOpen) {
        return status_text::offLine();
    }
    return noCarrier_ ? status_text::noCarrier() : status_text::onLine();
}

void CallState::lineOpened() {
    noCarrier_ = false;
    sessionEndOwed_ = false;
}

void CallState::callBegan() {
    noCarrier_ = false;
}

void CallState::ended() {
    noCarrier_ = true;
    sessionEndOwed_ = true;
}

}  // namespace tavolin
