#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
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
// service reads markup ("body-markup"), "&", "<" and ">" are written as entities. What a service
// reads is known only of the one program that was asked: the notifications go to that program
// alone (its unique name on the bus), and when another takes the service's name, the next
// notification asks again. Where it cannot be told who answered, the text is escaped.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<NotificationFolding::Milliseconds()>;

    // `clock` tells the time for the folding; without one, the system's steady clock.
    explicit DesktopNotifier(QDBusConnection bus, QObject* parent = nullptr, Clock clock = {});

    void notify(const QString& summary, const QString& body);
    // No call is under way and nothing waits that is due by the clock.
    bool upToDate() const;

    // The summary of a notification from the session playing `world`: "Tavolin", followed by
    // " - " and the world where one is named.
    static QString summaryFor(const QString& world);
    // `text` as a body for a service that reads markup.
    static QString escapedBody(const QString& text);

signals:
    // No notification service answered; told once, with why.
    void unavailable(const QString& why);

private:
    void sendNext();
    void send(const NotificationFolding::Notice& notice);
    void askCapabilities();
    // Another program took the service's name, or the one asked has gone.
    void forgetOwner();
    void failed(const QString& why);

    QDBusConnection bus_;
    Clock clock_;
    NotificationFolding folding_;
    // Wakes the notifier when a notice held back by the folding falls due.
    QTimer due_;
    QDBusServiceWatcher ownerWatch_;
    bool busy_ = false;
    // What the program that answered the capabilities is called on the bus, and whether it reads
    // markup; nothing while it is not known.
    QString owner_;
    std::optional<bool> markup_;
    // A notice sent to a program that had gone meanwhile: the next one is sent it first.
    std::optional<NotificationFolding::Notice> unsent_;
    uint lastId_ = 0;
    bool told_ = false;
};

}  // namespace tavolin
