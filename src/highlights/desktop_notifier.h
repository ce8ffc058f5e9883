#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

namespace tavolin {

// Raises desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus connection, never waiting for it: one call is
// under way at a time, and a line that comes meanwhile replaces the one still waiting. Each
// notification replaces the previous one, so a flood shows as one. The text is sent as plain
// text: where the service reads markup ("body-markup"), "&", "<" and ">" are written as
// entities.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // The longest body sent; a longer line is cut with "...".
    static constexpr qsizetype MaxBodyLength = 400;

    explicit DesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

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
    bool busy_ = false;
    std::optional<std::pair<QString, QString>> waiting_;
    std::optional<bool> markup_;
    uint lastId_ = 0;
    bool told_ = false;
};

}  // namespace tavolin
