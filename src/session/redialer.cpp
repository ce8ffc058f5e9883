/*
 * Counts down to a redial and decides from how a call ended whether another one follows. The owner
 * reports events and calls secondPassed() once a second; when that returns true the phase is
 * Dialing, and ticks no longer move it on, so the owner has to report callBegan() or dialFailed().
 */
#include "session/redialer.h"

#include <algorithm>
#include <utility>

namespace tavolin {

// With the waits bounded by 2 and 60, failures of 0, 1 and 4 give 2, 4 and 32; 5 reaches 64, which
// ends the loop and is cut to 60.
int Redialer::waitBefore(int failures) {
    // 2 doubled for each failure, without overflowing on a long night of failures.
    int seconds = FirstWait;
    for (int i = 0; i < failures && seconds < LongestWait; ++i) {
        seconds *= 2;
    }
    return std::min(seconds, LongestWait);
}

// phase_ is read before it is set to Off, because Dialing is what tells a redial from a fresh
// call.
void Redialer::callBegan(bool reconnect) {
    // A call the player placed while a redial waited replaces it.
    redialed_ = phase_ == Phase::Dialing && !std::exchange(playerDialing_, false);
    if (!redialed_) {
        // The player's own dial: whatever stopped the redialing before is over.
        settle();
    }
    phase_ = Phase::Off;
    armed_ = reconnect;
    typedIn_ = false;
    upSeconds_ = 0;
}

void Redialer::playerTyped() {
    typedIn_ = true;
    settle();
}

void Redialer::logInRefused() {
    armed_ = false;
}

Redialer::Ending Redialer::callEnded(bool dropped) {
    const bool armed = std::exchange(armed_, false);
    if (!armed || !dropped) {
        phase_ = Phase::Off;
        settle();
        return Ending::Over;
    }
    if (upSeconds_ < ShortCallSeconds && !typedIn_) {
        if (redialed_ && ++shortCalls_ >= ShortCallsToStop) {
            stop();
            return Ending::StoppedAfterShortCalls;
        }
    } else {
        // A call of 200 seconds ends the streak of short calls but leaves failures_ alone, so the
        // waits go on growing.
        shortCalls_ = 0;
    }
    wait(QStringLiteral("No Carrier"));
    return Ending::Waiting;
}

void Redialer::dialFailed(const QString& why) {
    if (phase_ == Phase::Dialing) {
        wait(why);
    }
}

void Redialer::wait(QString why) {
    left_ = waitBefore(failures_);
    ++failures_;
    why_ = std::move(why);
    phase_ = Phase::Waiting;
}

void Redialer::settle() {
    failures_ = 0;
    shortCalls_ = 0;
}

bool Redialer::secondPassed() {
    // Testing for equality settles once per call, not on every later tick.
    if (armed_ && ++upSeconds_ == SettledCallSeconds) {
        settle();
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
        playerDialing_ = true;
        settle();
    }
}

void Redialer::stop() {
    phase_ = Phase::Off;
    playerDialing_ = false;
    armed_ = false;
    settle();
    left_ = 0;
}

QString Redialer::statusText() const {
    return QStringLiteral("Status: Redial in %1 s").arg(left_);
}

QString Redialer::wholeStatusText() const {
    return QStringLiteral("Status: %1; redialing in %2 s (any key stops it)").arg(why_).arg(left_);
}

}  // namespace tavolin
