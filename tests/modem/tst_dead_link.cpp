#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

#include "local_server.h"
#include "modem_terminal.h"
#include "settings/settings_store.h"
#include "test_certificates.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// The descriptor of this process's TCP connection from `localPort` to `remotePort` on
// 127.0.0.1, found among its open files; -1 when there is none.
int connectionDescriptor(quint16 localPort, quint16 remotePort) {
    const QStringList descriptors = QDir(u"/proc/self/fd"_s).entryList(QDir::Files);
    for (const QString& name : descriptors) {
        const int fd = name.toInt();
        sockaddr_in local{};
        sockaddr_in remote{};
        socklen_t localLength = sizeof local;
        socklen_t remoteLength = sizeof remote;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == localPort &&
            ntohs(remote.sin_port) == remotePort) {
            return fd;
        }
    }
    return -1;
}

// The descriptor of the modem's call to `server`.
int callDescriptor(const LocalServer& server) {
    return connectionDescriptor(server.clientPort(), server.port());
}

int tcpOption(int fd, int level, int option) {
    int value = -1;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, level, option, &value, &length) != 0) {
        return -1;
    }
    return value;
}

bool setTcpOption(int fd, int level, int option, int value) {
    return ::setsockopt(fd, level, option, &value, sizeof value) == 0;
}

// Takes the loopback link of the test's own network namespace up or down; empty when done,
// else why not.
QString setLoopbackUp(bool up) {
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString problem;
    if (::ioctl(control, SIOCGIFFLAGS, &request) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        if (up) {
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        } else {
            request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
        }
        if (::ioctl(control, SIOCSIFFLAGS, &request) != 0) {
            problem = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ::close(control);
    return problem;
}

bool privateNetwork() {
    return !qEnvironmentVariableIsEmpty("TAVOLIN_PRIVATE_NETWORK");
}

}  // namespace

class TestDeadLink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void everyCallIsWatchedForADeadLink_data();
    void everyCallIsWatchedForADeadLink();
    void deadLinkEndsTheCallAsADrop_data();
    void deadLinkEndsTheCallAsADrop();

private:
    void addCallKinds();
    // Dials a server of the row's kind; the terminal holds the call that is up.
    void dial(ModemTerminal& terminal, LocalServer& server);
    std::unique_ptr<LocalServer> makeServer(bool tls) const;
    ModemSetup setup() const;

    CertificateMaker maker_;
    QSslCertificate authority_;
    Credentials leaf_;
    QTemporaryDir settings_;
    mutable tavolin::SettingsStore store_{settings_.path()};
};

void TestDeadLink::initTestCase() {
    if (privateNetwork()) {
        // A network namespace of its own begins with its loopback link down.
        QCOMPARE(setLoopbackUp(true), QString());
    }
    QVERIFY(maker_.isValid());
    if (QSslSocket::supportsSsl()) {
        std::tie(authority_, leaf_) = maker_.signedByAuthority();
        QVERIFY(!authority_.isNull() && !leaf_.certificate.isNull());
    }
}

void TestDeadLink::cleanup() {
    if (privateNetwork()) {
        QCOMPARE(setLoopbackUp(true), QString());
    }
}

void TestDeadLink::addCallKinds() {
    QTest::addColumn<bool>("tls");
    QTest::newRow("telnet") << false;
    QTest::newRow("TLS") << true;
}

std::unique_ptr<LocalServer> TestDeadLink::makeServer(bool tls) const {
    return tls ? std::make_unique<LocalServer>(leaf_.certificate, leaf_.key)
               : std::make_unique<LocalServer>();
}

ModemSetup TestDeadLink::setup() const {
    ModemSetup setup;
    setup.settings = &store_;
    setup.additionalAuthorities = {authority_};
    return setup;
}

void TestDeadLink::dial(ModemTerminal& terminal, LocalServer& server) {
    QFETCH(bool, tls);
    terminal.type("ATDT " + (tls ? "tls:"_ba : QByteArray()) + server.address());
    QVERIFY(server.waitForClient());
    QVERIFY(terminal.waitFor("CONNECT 9600\r\n"));
    terminal.take();
}

void TestDeadLink::everyCallIsWatchedForADeadLink_data() {
    addCallKinds();
}

// The system probes a quiet call after about a minute and gives it up when a few probes go
// unanswered; text the server never acknowledges gives it up as soon.
void TestDeadLink::everyCallIsWatchedForADeadLink() {
    QFETCH(bool, tls);
    if (tls && !QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    const std::unique_ptr<LocalServer> server = makeServer(tls);
    ModemTerminal terminal(setup());
    dial(terminal, *server);
    const int fd = callDescriptor(*server);
    QVERIFY(fd >= 0);

    QCOMPARE(tcpOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    const int idle = tcpOption(fd, IPPROTO_TCP, TCP_KEEPIDLE);
    const int interval = tcpOption(fd, IPPROTO_TCP, TCP_KEEPINTVL);
    const int probes = tcpOption(fd, IPPROTO_TCP, TCP_KEEPCNT);
    QVERIFY2(idle > 0 && idle <= 60, qPrintable(QString::number(idle)));
    QVERIFY(interval > 0 && probes > 0);
    QVERIFY2(idle + interval * probes <= 120,
             qPrintable(u"%1 + %2 x %3"_s.arg(idle).arg(interval).arg(probes)));
    const int userTimeout = tcpOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT);
    QVERIFY2(userTimeout > 0 && userTimeout <= 120'000, qPrintable(QString::number(userTimeout)));

    // The next call is watched as well.
    server->hangUp();
    QVERIFY(terminal.waitFor("NO CARRIER\r\n"));
    terminal.take();
    dial(terminal, *server);
    QCOMPARE(tcpOption(callDescriptor(*server), SOL_SOCKET, SO_KEEPALIVE), 1);
}

void TestDeadLink::deadLinkEndsTheCallAsADrop_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("typed");  // text went out after the link died
    QTest::newRow("quiet telnet call") << false << false;
    QTest::newRow("quiet TLS call") << true << false;
    QTest::newRow("telnet call with text unacknowledged") << false << true;
    QTest::newRow("TLS call with text unacknowledged") << true << true;
}

void TestDeadLink::deadLinkEndsTheCallAsADrop() {
    QFETCH(bool, tls);
    QFETCH(bool, typed);
    if (!privateNetwork()) {
        QSKIP(
            "needs a network namespace of its own to take a link down, as "
            "tests/support/with_private_network.sh makes where the system allows it");
    }
    if (tls && !QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    const std::unique_ptr<LocalServer> server = makeServer(tls);
    ModemTerminal terminal(setup());
    QSignalSpy carrier(&terminal.modem, &Line::carrierChanged);
    dial(terminal, *server);
    QTRY_COMPARE(carrier.count(), 1);
    // The system's watch is shortened from minutes to seconds, so the test need not wait.
    const int fd = callDescriptor(*server);
    QVERIFY(fd >= 0);
    QVERIFY(setTcpOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, 1));
    QVERIFY(setTcpOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, 1));
    QVERIFY(setTcpOption(fd, IPPROTO_TCP, TCP_KEEPCNT, 2));
    QVERIFY(setTcpOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, 3000));

    // Nothing passes any more, and nothing says so: no reset, no goodbye.
    QCOMPARE(setLoopbackUp(false), QString());
    if (typed) {
        terminal.modem.write("look\r");
    }
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n", 60'000));
    terminal.take();
    QVERIFY(!terminal.modem.hasCarrier());
    QVERIFY(terminal.modem.callDropped());
    QTRY_COMPARE(carrier.count(), 2);
    QCOMPARE(carrier.at(1).at(0).toBool(), false);

    // The modem takes commands again, and dials anew once the link is back.
    QCOMPARE(setLoopbackUp(true), QString());
    QCOMPARE(terminal.command("AT"), "AT\r\r\nOK\r\n");
    dial(terminal, *server);
}

QTEST_GUILESS_MAIN(TestDeadLink)
#include "tst_dead_link.moc"
