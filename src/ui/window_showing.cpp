/*
 * Shows a window with or without the keyboard, and undoes an activation that comes unasked.
 * showInactive() notes which window was active, and eventFilter() hands an activation back to it
 * as long as this window is not yet exposed. Being exposed, hidden or shown by showActive() clears
 * the note, so a later activation stays.
 */
#include "ui/window_showing.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace tavolin {

WindowShowing::WindowShowing(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
}

void WindowShowing::showActive() {
    keyboardWindow_ = nullptr;
    window_.setAttribute(Qt::WA_ShowWithoutActivating, false);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void WindowShowing::showInactive() {
    if (!window_.isVisible()) {
        QWidget* active = QApplication::activeWindow();
        // Null when this window is itself the active one: there is nothing to hand back to then.
        keyboardWindow_ = active != &window_ ? active : nullptr;
        // On X11 the window is mapped with a user time of 0, which tells the window manager not
        // to give it the focus.
        window_.setAttribute(Qt::WA_ShowWithoutActivating, true);
        window_.show();
        if (QWindow* handle = window_.windowHandle()) {
            handle->installEventFilter(this);
        }
    }
    window_.raise();
}

bool WindowShowing::eventFilter(QObject* watched, QEvent* event) {
    const QWindow* handle = window_.windowHandle();
    if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
        keyboardWindow_ = nullptr;
    } else if (watched == &window_ && event->type() == QEvent::WindowActivate) {
        // Emptied as it is read, so one showing hands back at most once; the next activation finds
        // null and clears handingBack_.
        const QPointer<QWidget> back = std::exchange(keyboardWindow_, nullptr);
        handingBack_ = back && !(handle && handle->isExposed());
        if (handingBack_) {
            back->activateWindow();
        }
    } else if (watched == &window_ && event->type() == QEvent::Hide) {
        keyboardWindow_ = nullptr;
        handingBack_ = false;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavolin
