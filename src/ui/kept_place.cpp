#include "ui/kept_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

KeptPlace::~KeptPlace() {
    // The window is going: the place it was moved to is told now or never.
    tellPending();
}

void KeptPlace::tellPending() {
    if (settle_.isActive()) {
        settle_.stop();
        remember_(place_);
    }
}

bool KeptPlace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        // A move event tells where the window's inside went; the frame's corner is the place.
        if (event->type() == QEvent::Move && window_.isVisible() && window_.pos() != place_) {
            place_ = window_.pos();
            settle_.start();
        } else if (event->type() == QEvent::Hide) {
            tellPending();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavolin
