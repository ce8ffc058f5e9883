#include "highlights/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

const QString ServiceName = u"org.freedesktop.Notifications"_s;

// A call of the service's, to the program called `destination` on the bus.
QDBusMessage call(const QString& destination, const QString& method) {
    return QDBusMessage::createMethodCall(destination, u"/org/freedesktop/Notifications"_s,
                                          ServiceName, method);
}

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent, Clock clock)
    : QObject(parent),
      bus_(std::move(bus)),
      clock_(std::move(clock)),
      ownerWatch_(ServiceName, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration_cast<NotificationFolding::Milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    }
    due_.setSingleShot(true);
    connect(&due_, &QTimer::timeout, this, &DesktopNotifier::sendNext);
    connect(&ownerWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &DesktopNotifier::forgetOwner);
}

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

QString DesktopNotifier::summaryFor(const QString& world) {
    return world.isEmpty() ? QStringLiteral("Tavolin") : QStringLiteral("Tavolin - ") + world;
}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    folding_.add(summary, body, clock_());
    sendNext();
}

bool DesktopNotifier::upToDate() const {
    const std::optional<NotificationFolding::Milliseconds> due = folding_.dueAt();
    return !busy_ && (!due || *due > clock_());
}

void DesktopNotifier::sendNext() {
    if (busy_) {
        return;
    }
    const std::optional<NotificationFolding::Milliseconds> due = folding_.dueAt();
    if (!due && !unsent_) {
        return;
    }
    if (!bus_.isConnected()) {
        folding_.forget();
        unsent_.reset();
        failed(u"there is no D-Bus session bus"_s);
        return;
    }
    if (!markup_) {
        busy_ = true;
        askCapabilities();
        return;
    }
    // It goes at once: the desktop has not shown it, so the pace of what it shows is kept.
    if (unsent_) {
        const NotificationFolding::Notice notice = *std::exchange(unsent_, std::nullopt);
        send(notice);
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
    send(*notice);
}

void DesktopNotifier::send(const NotificationFolding::Notice& notice) {
    busy_ = true;
    // Not knowing who will read it, the text is escaped: entities read as plain text are
    // harmless, markup read as such is not.
    const bool escaped = owner_.isEmpty() || *markup_;
    const QString destination = owner_.isEmpty() ? ServiceName : owner_;
    QDBusMessage message = call(destination, u"Notify"_s);
    message << u"Tavolin"_s << (notice.replacesLast ? lastId_ : uint{0}) << QString()
            << notice.summary << (escaped ? escapedBody(notice.body) : notice.body) << QStringList()
            << QVariantMap() << qint32{-1};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notice, destination] {
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            busy_ = false;
            const QDBusError error = reply.error();
            const bool gone = error.type() == QDBusError::ServiceUnknown ||
                              error.name() == u"org.freedesktop.DBus.Error.NameHasNoOwner"_s;
            // The program it went to has gone, or has given the service's name up meanwhile: the
            // one that has the name now is asked and told.
            if (reply.isError() && destination != ServiceName && (gone || destination != owner_)) {
                if (destination == owner_) {
                    forgetOwner();
                }
                unsent_ = NotificationFolding::Notice{notice.summary, notice.body, false};
                sendNext();
                return;
            }
            if (reply.isError()) {
                forgetOwner();
                folding_.forget();
                failed(error.message());
                return;
            }
            // A number given by a program that has given the name up means nothing to the next.
            lastId_ = destination == ServiceName || destination == owner_ ? reply.value() : 0;
            sendNext();
        });
}

void DesktopNotifier::askCapabilities() {
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call(ServiceName, u"GetCapabilities"_s)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        busy_ = false;
        if (reply.isError()) {
            // The lines are dropped; the next one asks again, as a service may start later.
            folding_.forget();
            unsent_.reset();
            failed(reply.error().message());
            return;
        }
        owner_ = reply.reply().service();
        markup_ = reply.value().contains(u"body-markup"_s);
        sendNext();
    });
}

void DesktopNotifier::forgetOwner() {
    owner_.clear();
    markup_.reset();
    // The numbers of the notifications shown are the gone program's own.
    lastId_ = 0;
}

// `told_` is never reset, so the signal comes at most once in the life of the object.
void DesktopNotifier::failed(const QString& why) {
    if (!told_) {
        told_ = true;
        emit unavailable(why);
    }
}

}  // namespace tavolin
