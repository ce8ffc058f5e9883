/*
 * Events update or query the meter, and those that alter the display pass through show(), which
 * stores the caption and colour and emits the signal. replyOwed() and callChanged() call no
 * show(), so what they change in the meter appears with a later event.
 */
#include "session/lag_watch.h"

namespace tavolin {

using lag_meter::Colour;

LagWatch::LagWatch(QObject* parent) : QObject(parent) {}

void LagWatch::show(const QString& caption, Colour colour) {
    if (caption == caption_ && colour == colour_) {
        return;
    }
    // Stored before the signal, so a slot that reads caption() or colour() gets the new values.
    caption_ = caption;
    colour_ = colour;
    emit changed(caption_, colour_);
}

void LagWatch::replyOwed(const std::function<bool()>& markRoundTrip) {
    if (!meter_.measuringRoundTrips()) {
        meter_.replyOwed();
    } else if (markRoundTrip()) {
        meter_.roundTripAsked();
    }
}

void LagWatch::answerReceived(int lagSeconds) {
    // A wait of 0 keeps the last caption and only turns the colour grey.
    show(lagSeconds > 0 ? lag_meter::caption(lagSeconds) : caption_, Colour::Grey);
}

void LagWatch::roundTripMarked() {
    if (const std::optional<int> waited = meter_.roundTripAnswered()) {
        answerReceived(*waited);
    }
}

void LagWatch::repliesUnmarked(bool canMarkRoundTrips) {
    if (canMarkRoundTrips) {
        meter_.measureRoundTrips();
    }
    show(canMarkRoundTrips ? lag_meter::restCaption() : lag_meter::unmeasuredCaption(),
         Colour::Grey);
}

void LagWatch::reset() {
    meter_.reset();
    show(caption_, Colour::Grey);
}

void LagWatch::setUpSent() {
    if (!meter_.measuring()) {
        show(lag_meter::restCaption(), colour_);
    }
}

void LagWatch::callChanged() {
    meter_.forgetRoundTrips();
}

void LagWatch::callEnded() {
    meter_.reset();
    show(lag_meter::restCaption(), Colour::Grey);
}

void LagWatch::tick() {
    if (const std::optional<lag_meter::Change> change = meter_.tick()) {
        // A change without a colour keeps the current one.
        show(change->caption, change->colour.value_or(colour_));
    }
}

}  // namespace tavolin
