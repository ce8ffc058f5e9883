/*
 * Sends notifications over D-Bus without blocking, with one slot for the text that waits. notify()
 * fills the slot and sendNext() empties it, first asking the service once whether it reads markup.
 * `busy_` is set from each call until its reply, and a successful reply leads back to sendNext(),
 * which sends what came meanwhile.
 */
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

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

// Goes through the text once, so the "&" of an entity just written is not escaped again: "a<b & c"
// becomes "a&lt;b &amp; c".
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
    QString cut = body;
    if (cut.size() > MaxBodyLength) {
        // 397 characters and three dots make 400. The cut comes before the escaping, so it cannot
        // split an entity, but the text sent may be longer.
        cut = cut.first(MaxBodyLength - 3) + u"..."_s;
    }
    waiting_ = std::pair{summary, cut};
    if (!busy_) {
        sendNext();
    }
}

void DesktopNotifier::sendNext() {
    if (!waiting_) {
        return;
    }
    if (!bus_.isConnected()) {
        waiting_.reset();
        failed(u"there is no D-Bus session bus"_s);
        return;
    }
    busy_ = true;
    // The text stays in `waiting_` while the service is asked, and the reply calls sendNext()
    // again to send it.
    if (!markup_) {
        askCapabilities();
        return;
    }
    // A copy, since the slot is emptied on the next line to take a newer text while this call
    // runs.
    const auto [summary, body] = *waiting_;
    waiting_.reset();
    QDBusMessage message = call(u"Notify"_s);
    // D-Bus matches arguments by type, so their order and the unsigned id and 32-bit timeout
    // matter. An id of 0 asks for a new notification, a later one replaces that notification, and
    // -1 leaves the duration to the service.
    message << u"Tavolin"_s << lastId_ << QString() << summary
            << (*markup_ ? escapedBody(body) : body) << QStringList() << QVariantMap()
            << qint32{-1};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        busy_ = false;
        if (reply.isError()) {
            // Another service may answer next time, so what was learned about markup is forgotten
            // and asked again.
            markup_.reset();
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
            // The line is dropped; the next one asks again, as a service may start later.
            waiting_.reset();
            failed(reply.error().message());
            return;
        }
        // Must be set before sendNext(), which would otherwise ask for the capabilities again.
        markup_ = reply.value().contains(u"body-markup"_s);
        sendNext();
    });
}

// `told_` is never reset, so the signal comes at most once in the life of the object.
void DesktopNotifier::failed(const QString& why) {
    if (!told_) {
        told_ = true;
        emit unavailable(why);
    }
}

}  // namespace tavolin
