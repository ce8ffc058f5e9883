/*
 * Turns two flags and the line's openness into a status text; callBegan clears only noCarrier_, so
 * a session end still owed survives a new call.
 */
#include "session/call_state.h"

#include "serial/status_texts.h"

namespace tavolin {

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
