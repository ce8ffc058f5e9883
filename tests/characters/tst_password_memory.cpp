// Once a log-in line went out, no copy of its password stays in the program's memory: the
// connect dialog, the log-in after a call, the session and the line clear what held it. The
// test finds the copies by searching the process's writable memory for a random password that
// it never holds in the clear itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QTemporaryDir>

#include "character_session.h"
#include "characters/password_protector.h"
#include "local_server.h"
#include "modem_helpers.h"
#include "secret_in_memory.h"
#include "serial/wipe.h"
#include "session/log_steps.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype PasswordLength = 24;

// A server on 127.0.0.1 that keeps what it reads where the search does not look.
class QuietServer {
public:
    QuietServer() : received_(4096) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~QuietServer() {
        for (const int fd : {client_, listener_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    QuietServer(const QuietServer&) = delete;
    QuietServer& operator=(const QuietServer&) = delete;

    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(port_); }
    bool waitForClient() {
        return runUntil([this] {
            client_ =
                client_ >= 0 ? client_ : ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
            return client_ >= 0;
        });
    }
    void send(QByteArrayView bytes) {
        [[maybe_unused]] const ssize_t sent =
            ::send(client_, bytes.data(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL);
    }
    int client() const { return client_; }
    UnsearchedBuffer& received() { return received_; }

private:
    int listener_ = -1;
    int client_ = -1;
    quint16 port_ = 0;
    UnsearchedBuffer received_;
};

// Reads what `fd` sends into `into` until a line ends with `end`.
bool readLine(int fd, UnsearchedBuffer& into, QByteArrayView end) {
    return runUntil([&] {
        into.readFrom(fd);
        return into.size() >= end.size() && QByteArrayView(into.data(), into.size()).endsWith(end);
    });
}

// Whether `got` is "connect Ann <secret>" followed by `end`.
bool isConnectLine(const UnsearchedBuffer& got, const ScrambledSecret& secret, QByteArrayView end) {
    const QByteArrayView head = "connect Ann ";
    const QByteArrayView line(got.data(), got.size());
    return line.size() == head.size() + secret.size() + end.size() && line.startsWith(head) &&
           secret.foundAt(got.data(), head.size()) && line.endsWith(end);
}

// Game > Connect: Ann and the secret typed a key at a time, OK, and Yes to storing her.
void connectThroughTheDialog(WindowSession& s, const ScrambledSecret& secret) {
    activate(s.window.get());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QPointer<Form5> form;
    QTRY_VERIFY((form = s.window->findChild<Form5*>()) && form->isVisible());
    QTRY_VERIFY(form->Command1->isEnabled());
    typeInto(form->Combo1, u"Ann"_s);
    click(form->Combo2);
    for (qsizetype i = 0; i < secret.size(); ++i) {
        QTest::keyClick(form->Combo2, secret.at(i));
    }
    click(form->Command1);
    answer(QMessageBox::Yes);
    QTRY_VERIFY(!form);
}

// Dials 555-1234 on the built-in modem, as the player types it.
void dialTheServer(WindowSession& s, QuietServer& server) {
    s.pressOk();
    QTRY_VERIFY(s.shownText().endsWith(u"\nOK\n"_s));
    QVERIFY(focusInputLine(*s.window));
    typeLine(*s.window, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
}

}  // namespace

class TestPasswordMemory : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void noCopyOnceTheLineWentOut_data();
    void noCopyOnceTheLineWentOut();
};

void TestPasswordMemory::noCopyOnceTheLineWentOut_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Game > Connect on a serial line") << u"dialog, serial line"_s;
    QTest::newRow("Game > Connect on a telnet call") << u"dialog, telnet call"_s;
    QTest::newRow("the log-in after a call") << u"log-in after a call"_s;
}

void TestPasswordMemory::noCopyOnceTheLineWentOut() {
    QFETCH(QString, way);
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory aside as it was, whoever cleared what they held");
#endif
    const ScrambledSecret secret(PasswordLength);
    QTemporaryDir config;
    const QString keyFile = config.filePath(u"password.key"_s);
    QuietServer server;
    const bool modem = way != u"dialog, serial line";
    WindowSession s(modem ? "modem" : QByteArray(),
                    phonebook("555-1234", server.address() + ",Ann"));
    s.window->keyPlaces() = {QString(), keyFile};
    if (way == u"log-in after a call") {
        // Ann is stored with her password sealed, as the connect dialog leaves her.
        const QByteArray key = PasswordProtector::newKey();
        QVERIFY(writeKey(keyFile, key));
        PasswordProtector protector;
        protector.setKeys(key);
        QString password;
        for (qsizetype i = 0; i < secret.size(); ++i) {
            password += QLatin1Char(secret.at(i));
        }
        const QString sealed = protector.protect(password, u"Ann"_s);
        wipe(password);
        QVERIFY(
            writeFile(u"TAVOLIN.INI"_s, "[Characters]\r\nAnn," + sealed.toLatin1() + "\r\n\r\n"));
    }
    // The echo gets the line too, masked.
    chooseFromView(*s.window, s.window->ViewEchoCommands);

    QByteArrayView end = "\r\n";
    if (way == u"dialog, serial line") {
        end = "\r";
        s.openAtStartUp();
        connectThroughTheDialog(s, secret);
        QVERIFY(readLine(s.line.peerDescriptor(), server.received(), end));
    } else {
        dialTheServer(s, server);
        if (way == u"log-in after a call") {
            server.send("Use: connect <name> <password>\r\n");
        } else {
            connectThroughTheDialog(s, secret);
        }
        QVERIFY(readLine(server.client(), server.received(), end));
    }
    QVERIFY(isConnectLine(server.received(), secret, end));
    QTRY_COMPARE(s.shownText().count(u"> connect Ann ********\n"_s), 1);
    runEventLoopFor(200);

    // Not even the password's first half is left, in Latin-1 or in UTF-16.
    const SecretCopies copies = copiesInMemory(secret, secret.size() / 2);
    QCOMPARE(copies.latin1, 0);
    QCOMPARE(copies.utf16, 0);
}

QTEST_MAIN(TestPasswordMemory)
#include "tst_password_memory.moc"
