/*
 * Switches the application-wide cursor flash time to 0 when a single-shot timer runs out, and puts
 * the saved value back on the next input. An event filter on the application sees the input and
 * restarts the timer each time.
 */
#include "ui/caret_rest.h"

#include <QApplication>
#include <QEvent>

namespace tavolin {

CaretRest::CaretRest(int restMilliseconds, QObject* parent)
    : QObject(parent), flashTime_(QApplication::cursorFlashTime()) {
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(restMilliseconds);
    connect(&restTimer_, &QTimer::timeout, this, &CaretRest::rest);
    qApp->installEventFilter(this);
    restTimer_.start();
}

CaretRest::~CaretRest() {
    qApp->removeEventFilter(this);
    if (resting_) {
        QApplication::setCursorFlashTime(flashTime_);
    }
}

bool CaretRest::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            wake();
            break;
        default:
            break;
    }
    // The base class returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

void CaretRest::rest() {
    if (flashTime_ <= 0) {
        // resting_ stays false, so neither wake() nor the destructor sets a flash time.
        return;  // the desktop's carets do not blink
    }
    resting_ = true;
    // Each text control follows the change: it stops its blink timer and shows the caret.
    QApplication::setCursorFlashTime(0);
}

void CaretRest::wake() {
    if (resting_) {
        resting_ = false;
        QApplication::setCursorFlashTime(flashTime_);
    }
    // Restarts a running countdown: with 10,000 ms, a key at 4 s moves the rest to 14 s.
    restTimer_.start();
}

}  // namespace tavolin
