/*
 * Decides, from one-second ticks, when a call that the server dropped is dialed again. A call that
 * began with `reconnect` arms it; its drop starts a wait, `secondPassed` counts that down and
 * reports the moment to dial, and a failed dial goes into a longer wait. `failures_` sets the
 * length of the waits, while `quickDrops_` counts calls that ended at once. Nothing here dials:
 * the caller acts on what is returned.
 */
#include "session/redialer.h"

#include <algorithm>
#include <utility>

namespace tavolin {

int Redialer::waitBefore(int failures) {
    // 2 doubled for each failure, without overflowing on a long night of failures.
    int seconds = FirstWait;
    // The doubling ends at 64 at the latest, so 4 failures give 32 and 5 or more give 60.
    for (int i = 0; i < failures && seconds < LongestWait; ++i) {
        seconds *= 2;
    }
    return std::min(seconds, LongestWait);
}

void Redialer::callBegan(bool reconnect) {
    // A call the player placed while a redial waited replaces it.
    phase_ = Phase::Off;
    armed_ = reconnect;
    upSeconds_ = 0;
}

Redialer::Ending Redialer::callEnded(bool dropped) {
    const bool armed = std::exchange(armed_, false);
    if (!armed || !dropped) {
        phase_ = Phase::Off;
        failures_ = 0;
        quickDrops_ = 0;
        return Ending::Over;
    }
    if (upSeconds_ < QuickCallSeconds) {
        ++quickDrops_;
        if (quickDrops_ >= QuickDropsToStop) {
            stop();
            return Ending::StoppedAfterQuickDrops;
        }
    } else {
        // A call that stayed up starts the waits afresh.
        failures_ = 0;
        quickDrops_ = 0;
    }
    wait(QStringLiteral("No Carrier"));
    return Ending::Waiting;
}

void Redialer::dialFailed(const QString& why) {
    // A failure reported after `stop` or once a call is up finds another phase and starts no wait.
    if (phase_ == Phase::Dialing) {
        wait(why);
    }
}

void Redialer::wait(QString why) {
    // Read before the count goes up, so the first wait is 2 seconds.
    left_ = waitBefore(failures_);
    ++failures_;
    why_ = std::move(why);
    phase_ = Phase::Waiting;
}

bool Redialer::secondPassed() {
    if (armed_) {
        ++upSeconds_;
        if (upSeconds_ >= QuickCallSeconds) {
            failures_ = 0;
            quickDrops_ = 0;
        }
    }
    if (phase_ != Phase::Waiting) {
        return false;
    }
    if (--left_ > 0) {
        return false;
    }
    phase_ = Phase::Dialing;
    return true;
}

void Redialer::dialingNow() {
    if (phase_ == Phase::Waiting) {
        phase_ = Phase::Dialing;
    }
}

void Redialer::stop() {
    phase_ = Phase::Off;
    armed_ = false;
    failures_ = 0;
    quickDrops_ = 0;
    left_ = 0;
}

QString Redialer::statusText() const {
    return QStringLiteral("Status: %1; redialing in %2 s (any key stops it)").arg(why_).arg(left_);
}

}  // namespace tavolin
