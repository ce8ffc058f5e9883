#include "highlights/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s,
                                          u"/org/freedesktop/Notifications"_s,
                                          u"org.freedesktop.Notifications"_s, method);
}

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent, Clock clock)
    : QObject(parent), bus_(std::move(bus)), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration_cast<NotificationFolding::Milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    }
    due_.setSingleShot(true);
    connect(&due_, &QTimer::timeout, this, &DesktopNotifier::sendNext);
}

QString DesktopNotifier::escapedBody(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&') {
            escaped += u"&amp;"_s;
        } else if (c == u'<') {
            escaped += u"&lt;"_s;
        } else if (c == u'>') {
            escaped += u"&gt;"_s;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    folding_.add(summary, body, clock_());
    sendNext();
}

void DesktopNotifier::sendNext() {
    if (busy_) {
        return;
    }
    const std::optional<NotificationFolding::Milliseconds> due = folding_.dueAt();
    if (!due) {
        return;
    }
    if (!bus_.isConnected()) {
        folding_.forget();
        failed(u"there is no D-Bus session bus"_s);
        return;
    }
    if (!markup_) {
        busy_ = true;
        askCapabilities();
        return;
    }
    const NotificationFolding::Milliseconds now = clock_();
    const std::optional<NotificationFolding::Notice> notice = folding_.take(now);
    if (!notice) {
        if (!due_.isActive()) {
            due_.start(*due - now);
        }
        return;
    }
    busy_ = true;
    QDBusMessage message = call(u"Notify"_s);
    message << u"Tavolin"_s << (notice->replacesLast ? lastId_ : uint{0}) << QString()
            << notice->summary << (*markup_ ? escapedBody(notice->body) : notice->body)
            << QStringList() << QVariantMap() << qint32{-1};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        busy_ = false;
        if (reply.isError()) {
            markup_.reset();
            folding_.forget();
            failed(reply.error().message());
            return;
        }
        lastId_ = reply.value();
        sendNext();
    });
}

void DesktopNotifier::askCapabilities() {
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call(u"GetCapabilities"_s)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        busy_ = false;
        if (reply.isError()) {
            // The lines are dropped; the next one asks again, as a service may start later.
            folding_.forget();
            failed(reply.error().message());
            return;
        }
        markup_ = reply.value().contains(u"body-markup"_s);
        sendNext();
    });
}

void DesktopNotifier::failed(const QString& why) {
    if (!told_) {
        told_ = true;
        emit unavailable(why);
    }
}

}  // namespace tavolin
