#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace tavolin::testing {

// A notification service as the desktop has one: it keeps what it was asked to show, and
// answers each notification with a new number.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList capabilities;
    QStringList summaries;
    QStringList bodies;
    QList<uint> replaced;
    QList<uint> answered;
    int capabilitiesAsked = 0;

    void clear() {
        capabilitiesAsked = 0;
        summaries.clear();
        bodies.clear();
        replaced.clear();
        answered.clear();
    }

public slots:
    QStringList GetCapabilities() {
        ++capabilitiesAsked;
        return capabilities;
    }
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        Q_UNUSED(appName);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        summaries << summary;
        bodies << body;
        replaced << replacesId;
        // A changed notification keeps its number.
        answered << (replacesId != 0 ? replacesId : uint(7 + answered.size()));
        return answered.back();
    }
};

// A D-Bus session bus of the test's own, from a dbus-daemon it starts.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            missing_ = QStringLiteral("dbus-daemon is not installed");
            return;
        }
        process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address")});
        if (!process_.waitForStarted() ||
            !QTest::qWaitFor([this] { return process_.canReadLine(); }, 10000)) {
            missing_ = QStringLiteral("dbus-daemon did not start: ") + process_.errorString();
            return;
        }
        address_ = process_.readLine().trimmed();
    }
    ~PrivateBus() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished();
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Why there is no bus; empty when there is one.
    const QString& missing() const { return missing_; }
    const QByteArray& address() const { return address_; }

    // Offers `service` on the bus under the connection `name`; false when that fails.
    bool offer(FakeNotifications& service, const QString& name) {
        if (!missing_.isEmpty()) {
            return false;
        }
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address_), name);
        return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // Takes back what `offer` offered under `name`.
    void withdraw(const QString& name) {
        QDBusConnection bus(name);
        if (bus.isConnected()) {
            bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        }
    }

private:
    QProcess process_;
    QByteArray address_;
    QString missing_;
};

}  // namespace tavolin::testing
