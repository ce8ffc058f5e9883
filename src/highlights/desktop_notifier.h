#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "highlights/notification_folding.h"

namespace tavolin {

// Raises desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus connection, never waiting for it: one call is
// under way at a time, and what comes meanwhile waits. Which lines become which notifications,
// and how soon they go, NotificationFolding decides. The text is sent as plain text: where the
// service reads markup ("body-markup"), "&", "<" and ">" are written as entities.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<NotificationFolding::Milliseconds()>;

    // `clock` tells the time for the folding; without one, the system's steady clock.
    explicit DesktopNotifier(QDBusConnection bus, QObject* parent = nullptr, Clock clock = {});

    void notify(const QString& summary, const QString& body);

    // `text` as a body for a service that reads markup.
    static QString escapedBody(const QString& text);

signals:
    // No notification service answered; told once, with why.
    void unavailable(const QString& why);

private:
    void sendNext();
    void askCapabilities();
    void failed(const QString& why);

    QDBusConnection bus_;
    Clock clock_;
    NotificationFolding folding_;
    // Wakes the notifier when a notice held back by the folding falls due.
    QTimer due_;
    bool busy_ = false;
    std::optional<bool> markup_;
    uint lastId_ = 0;
    bool told_ = false;
};

}  // namespace tavolin
