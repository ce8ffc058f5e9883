/*
 * Moves a window to its remembered place and reports, through a callback, where it is moved
 * afterwards. The constructor notes the starting place before it installs the event filter. From
 * then on eventFilter() follows the frame's corner, and a move made once the window is drawn
 * starts the timer; the timer's end or a hide, whichever comes first, passes the corner on.
 */
#include "ui/kept_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "settings/window_places.h"

namespace tavolin {

KeptPlace::KeptPlace(QWidget& window, std::optional<QPoint> remembered, Remember remember)
    : QObject(&window), window_(window), remember_(std::move(remember)) {
    QList<QRect> screens;
    const auto all = QGuiApplication::screens();
    for (const QScreen* screen : all) {
        screens << screen->availableGeometry();
    }
    if (const std::optional<QPoint> place = reachablePlace(remembered, window.size(), screens)) {
        window.move(*place);
    }
    place_ = window.pos();
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, [this] { remember_(place_); });
    window.installEventFilter(this);
}

void KeptPlace::tellPending() {
    if (settle_.isActive()) {
        // Stopped first, so that the same place is not told a second time when the timer would
        // have run out.
        settle_.stop();
        remember_(place_);
    }
}

bool KeptPlace::eventFilter(QObject* watched, QEvent* event) {
    const QWindow* handle = window_.windowHandle();
    if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
        drawn_ = true;
    } else if (watched == &window_) {
        switch (event->type()) {
            case QEvent::Show:
                drawn_ = false;
                if (QWindow* shown = window_.windowHandle()) {
                    // Done at every show, as the native window may be a new one; installing the
                    // same filter again does not double it.
                    shown->installEventFilter(this);
                }
                break;
            // A move event tells where the window's inside went; the frame's corner is the
            // place.
            case QEvent::Move:
                if (window_.isVisible() && window_.pos() != place_) {
                    // Followed before the window is drawn too, so that the window manager's
                    // placing becomes the place later moves are compared with.
                    place_ = window_.pos();
                    if (drawn_) {
                        settle_.start();
                    }
                }
                break;
            case QEvent::Hide:
                tellPending();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavolin
