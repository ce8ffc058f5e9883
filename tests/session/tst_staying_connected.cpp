// Staying connected over the built-in modem, through the real main window and real servers on
// 127.0.0.1: redialing (ATDL, Game > Redial), the log-in of a phonebook entry's character, the
// redialing of a dropped call, and the status strip's words for a dial that failed.
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "local_server.h"
#include "log/log_file_dialog.h"
#include "modem_helpers.h"
#include "player_actions.h"
#include "session_fixture.h"
#include "test_certificates.h"
#include "test_files.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

const QByteArray AliceLogsIn = "connect Alice Hunter2Sekrit\r\n";

// Opens the built-in modem, waits for its answer to the set-up string and stops the window's
// clock: the test gives the session its one-second ticks itself, so that no wait takes real
// seconds and no tick comes between a step and its check.
bool openModem(WindowSession& s) {
    s.window->Timer1.stop();
    s.pressOk();
    return runUntil([&] { return s.shownText().endsWith(u"\nOK\n"_s); }) &&
           focusInputLine(*s.window);
}

// Dials 555-1234 and waits until the server has the call and the box shows CONNECT.
void dial(WindowSession& s, LocalServer& server, const QString& command = u"ATDT 555-1234"_s) {
    typeLine(*s.window, command);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
}

// A port on 127.0.0.1 where nobody listens.
quint16 closedPort() {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    return listener.serverPort();
}

// Passes the first call through to a server on `serverPort`; takes every later one and says
// nothing, so that a TLS handshake over it never ends.
class Gate : public QObject {
public:
    explicit Gate(quint16 serverPort) : serverPort_(serverPort) {
        listener_.listen(QHostAddress::LocalHost);
        connect(&listener_, &QTcpServer::newConnection, this, &Gate::take);
    }

    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(listener_.serverPort()); }
    int held() const { return held_; }
    int heldOpen() const { return heldOpen_; }

private:
    void take() {
        QTcpSocket* client = listener_.nextPendingConnection();
        if (++calls_ > 1) {
            ++held_;
            ++heldOpen_;
            connect(client, &QTcpSocket::disconnected, this, [this] { --heldOpen_; });
            return;
        }
        auto* server = new QTcpSocket(this);
        server->connectToHost(QHostAddress::LocalHost, serverPort_);
        connect(client, &QTcpSocket::readyRead, server,
                [client, server] { server->write(client->readAll()); });
        connect(server, &QTcpSocket::readyRead, client,
                [client, server] { client->write(server->readAll()); });
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
    }

    QTcpServer listener_;
    quint16 serverPort_;
    int calls_ = 0;
    int held_ = 0;
    int heldOpen_ = 0;
};

}  // namespace

class TestStayingConnected : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void redialsTheLastNumber();
    void logsTheEntrysCharacterIn_data();
    void logsTheEntrysCharacterIn();
    void redialsADroppedCall_data();
    void redialsADroppedCall();
    void stopsAfterThreeQuickDrops();
    void backsOffWhileTheServerIsDown();
    void stoppingGivesUpADialUnderWay();
    void statusTellsWhyADialFailed_data();
    void statusTellsWhyADialFailed();
};

void TestStayingConnected::redialsTheLastNumber() {
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    // Nothing was dialed yet.
    QVERIFY(w.GameRedial->isEnabled());
    QTest::keyClick(w.Text1, Qt::Key_F5);
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nERROR\n"_s));
    QCOMPARE(w.Label6->text(), u"Status: no number dialed yet"_s);

    dial(s, server);
    QVERIFY(!w.GameRedial->isEnabled());
    // F5 during the call sends nothing anywhere.
    QTest::keyClick(w.Text1, Qt::Key_F5);
    runEventLoopFor(100);
    QVERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    QCOMPARE(server.takeReceived(), QByteArray());

    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    QTRY_VERIFY(w.GameRedial->isEnabled());
    QTest::keyClick(w.Text1, Qt::Key_F5);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\nATDL\n\nCONNECT 9600\n"_s));
    QCOMPARE(server.connections(), 2);

    // Typed, and from the menu.
    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    typeLine(w, u"ATDL"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nCONNECT 9600\n"_s));
    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    QVERIFY(popUpMenu(w, w.Game));
    QVERIFY(w.GameRedial->isEnabled());
    QVERIFY(!w.GameStopRedial->isEnabled());
    chooseFromMenu(w.Game, w.GameRedial);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nCONNECT 9600\n"_s));
    QCOMPARE(server.connections(), 4);
    QCOMPARE(server.takeReceived(), QByteArray());
}

void TestStayingConnected::logsTheEntrysCharacterIn_data() {
    QTest::addColumn<QByteArray>("value");     // of the phonebook entry
    QTest::addColumn<QByteArray>("greeting");  // what the server sends after CONNECT
    QTest::addColumn<int>("quietTicks");       // ticks before the connect line is due
    QTest::addColumn<QByteArray>("sent");      // what the server then gets
    QTest::addColumn<QString>("status");
    QTest::newRow("the greeting asks to connect")
        << "%1,Alice"_ba
        << "Welcome!\r\nUse: connect <name> <password>\r\n"_ba << 0 << AliceLogsIn
        << u"Status: Logged in as Alice"_s;
    QTest::newRow("a quiet spell after the greeting")
        << "%1, Alice ,Reconnect=0"_ba
        << "Welcome to TestMUCK\r\n"_ba << 2 << AliceLogsIn << u"Status: Logged in as Alice"_s;
    QTest::newRow("a character nobody stored")
        << "%1,Bob"_ba
        << "Use: connect <name> <password>\r\n"_ba << 0 << QByteArray()
        << u"Status: Not logged in: no stored character Bob"_s;
    QTest::newRow("no character") << "%1"_ba
                                  << "connect <name> <password>\r\n"_ba << 0 << QByteArray()
                                  << u"Status: On Line"_s;
}

void TestStayingConnected::logsTheEntrysCharacterIn() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, greeting);
    QFETCH(int, quietTicks);
    QFETCH(QByteArray, sent);
    QFETCH(QString, status);
    QTemporaryDir config;
    LocalServer server;
    WindowSession s("modem",
                    phonebook("555-1234", QByteArray(value).replace("%1", server.address())));
    Form1& w = *s.window;
    storeAlice(w, config);
    QVERIFY(openModem(s));
    dial(s, server);
    server.send(greeting);
    QTRY_VERIFY(s.shownText().endsWith(QString::fromUtf8(greeting).remove(u'\r')));
    if (quietTicks > 0) {
        // Set up and log while the log-in still waits for the server to fall quiet.
        QTest::keyClick(w.Text1, Qt::Key_F3);
        QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
        QTest::mouseClick(w.Command13[3], Qt::LeftButton);
        QTRY_VERIFY(w.findChild<FileForm*>());
        QTest::mouseClick(w.findChild<FileForm*>()->Command1, Qt::LeftButton);
        QTRY_VERIFY(w.session().Logging());
        tick(w, quietTicks - 1);
        runEventLoopFor(100);
        QCOMPARE(server.takeReceived(), QByteArray());
        tick(w, 1);
    }
    if (sent.isEmpty()) {
        tick(w, 3);
        runEventLoopFor(200);
        QCOMPARE(server.takeReceived(), QByteArray());
    } else {
        QCOMPARE(server.receive(sent.size()), sent);
    }
    QTRY_COMPARE(w.Label6->text(), status);
    // Once only, and never in the box or the log.
    tick(w, 3);
    runEventLoopFor(100);
    QCOMPARE(server.takeReceived(), QByteArray());
    server.send("Hello.\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"Hello.\n"_s));
    QVERIFY(!s.shownText().contains(u"Hunter2"_s));
    if (w.session().Logging()) {
        const QString log = w.logFile().fileName();
        w.Command13[3]->click();
        const QByteArray logged = readFile(log);
        QVERIFY(logged.contains("Hello.\r\n"));
        QVERIFY(!logged.contains("Hunter2"));
    }
}

void TestStayingConnected::redialsADroppedCall_data() {
    QTest::addColumn<QString>("end");  // how the first call ends
    QTest::addColumn<bool>("redialed");
    QTest::newRow("the server hangs up") << u"server"_s << true;
    QTest::newRow("QUIT") << u"quit"_s << false;
    QTest::newRow("+++ and ATH") << u"ath"_s << false;
}

void TestStayingConnected::redialsADroppedCall() {
    QFETCH(QString, end);
    QFETCH(bool, redialed);
    QTemporaryDir config;
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address() + ",Alice,Reconnect=1"));
    Form1& w = *s.window;
    storeAlice(w, config);
    QVERIFY(openModem(s));
    typeLine(w, u"ATS12=5"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"ATS12=5\n\nOK\n"_s));
    dial(s, server);
    tick(w, 2);
    QCOMPARE(server.receive(AliceLogsIn.size()), AliceLogsIn);
    // The call stays up long enough to count as played.
    tick(w, 20);
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);

    if (end == u"server") {
        server.hangUp();
    } else if (end == u"quit") {
        QTest::mouseClick(w.Command13[8], Qt::LeftButton);
        server.receive(29);
        server.hangUp();
    } else {
        QTest::qWait(150);
        typeLine(w, u"+++"_s);
        QTRY_VERIFY(s.shownText().endsWith(u"\n\nOK\n"_s));
        typeLine(w, u"ATH"_s);
        QVERIFY(server.waitUntilHungUp());
    }
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s) || s.shownText().endsWith(u"\nOK\n"_s));
    QTRY_COMPARE(w.session().sessionState(), SessionState::PortOpen);
    if (!redialed) {
        QCOMPARE(w.Label6->text(), u"Status: No Carrier"_s);
        QVERIFY(!w.session().redialPending());
        tick(w, 70);
        runEventLoopFor(100);
        QCOMPARE(server.connections(), 1);
        return;
    }
    QCOMPARE(w.Label6->text(), u"Status: No Carrier; redialing in 2 s (any key stops it)"_s);
    QVERIFY(w.GameStopRedial->isEnabled());
    QVERIFY(!w.GameRedial->isEnabled() || w.session().canRedial());
    tick(w, 1);
    QCOMPARE(w.Label6->text(), u"Status: No Carrier; redialing in 1 s (any key stops it)"_s);
    tick(w, 1);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\nATDL\n\nCONNECT 9600\n"_s));
    // The log-in follows as after a dial of the player's.
    server.send("Use: connect <name> <password>\r\n");
    QCOMPARE(server.receive(AliceLogsIn.size()), AliceLogsIn);
    QVERIFY(!s.shownText().contains(u"Hunter2"_s));

    // The next drop comes at once: the wait grows. A key stops it, and types nothing.
    server.hangUp();
    QTRY_COMPARE(w.Label6->text(), u"Status: No Carrier; redialing in 4 s (any key stops it)"_s);
    QVERIFY(focusInputLine(w));
    QTest::keyClick(w.Text1, Qt::Key_X);
    QCOMPARE(w.Label6->text(), u"Status: Redial stopped"_s);
    QCOMPARE(w.Text1->lineText(), QString());
    QVERIFY(!w.session().redialPending());
    tick(w, 70);
    runEventLoopFor(100);
    QCOMPARE(server.connections(), 2);

    // Game > Stop Redial stops the next one.
    QTest::keyClick(w.Text1, Qt::Key_F5);
    QVERIFY(server.waitForClient());
    tick(w, 20);
    server.hangUp();
    QTRY_COMPARE(w.Label6->text(), u"Status: No Carrier; redialing in 2 s (any key stops it)"_s);
    QVERIFY(popUpMenu(w, w.Game));
    chooseFromMenu(w.Game, w.GameStopRedial);
    QTRY_COMPARE(w.Label6->text(), u"Status: Redial stopped"_s);
    tick(w, 70);
    runEventLoopFor(100);
    QCOMPARE(server.connections(), 3);
}

void TestStayingConnected::stopsAfterThreeQuickDrops() {
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address() + ",,Reconnect=1"));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    dial(s, server);
    // Each call ends at once; the wait doubles.
    for (const int wait : {2, 4}) {
        server.hangUp();
        QTRY_COMPARE(w.Label6->text(),
                     u"Status: No Carrier; redialing in %1 s (any key stops it)"_s.arg(wait));
        const int calls = server.connections();
        tick(w, wait - 1);
        runEventLoopFor(50);
        QCOMPARE(server.connections(), calls);
        tick(w, 1);
        QVERIFY(server.waitForClient());
        QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nCONNECT 9600\n"_s));
    }
    server.hangUp();
    const QString told = answer(QMessageBox::Ok);
    QVERIFY2(told.contains(u"3 times in a row"_s), qPrintable(told));
    QCOMPARE(w.Label6->text(), u"Status: Redial stopped: the server ended 3 calls at once"_s);
    QVERIFY(!w.session().redialPending());
    tick(w, 70);
    runEventLoopFor(100);
    QCOMPARE(server.connections(), 3);
}

void TestStayingConnected::backsOffWhileTheServerIsDown() {
    auto server = std::make_unique<LocalServer>();
    WindowSession s("modem", phonebook("555-1234", server->address() + ",,Reconnect=1"));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    dial(s, *server);
    tick(w, 20);
    // The server goes away for good: each redial is refused, and waits longer.
    server.reset();
    QTRY_COMPARE(w.Label6->text(), u"Status: No Carrier; redialing in 2 s (any key stops it)"_s);
    int waited = 2;
    for (const int wait : {4, 8, 16, 32, 60, 60}) {
        const qsizetype dials = s.shownText().count(u"ATDL"_s);
        tick(w, waited);
        QTRY_COMPARE(
            w.Label6->text(),
            u"Status: connection refused; redialing in %1 s (any key stops it)"_s.arg(wait));
        QTRY_COMPARE(s.shownText().count(u"ATDL"_s), dials + 1);
        waited = wait;
    }
    QVERIFY(focusInputLine(w));
    QTest::keyClick(w.Text1, Qt::Key_Space);
    QCOMPARE(w.Label6->text(), u"Status: Redial stopped"_s);
}

void TestStayingConnected::stoppingGivesUpADialUnderWay() {
    if (!QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    CertificateMaker maker;
    const Credentials credentials = maker.selfSigned(u"localhost"_s, u"IP:127.0.0.1"_s);
    QVERIFY(!credentials.certificate.isNull());
    LocalServer server(credentials.certificate, credentials.key);
    Gate gate(server.port());
    WindowSession s("modem",
                    phonebook("555-1234", "tls:" + gate.address() + ",,Reconnect=1") +
                        "[Certificates]\r\n" + gate.address() + "=sha256:" +
                        credentials.certificate.digest(QCryptographicHash::Sha256).toHex() +
                        "\r\n\r\n");
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    dial(s, server);
    tick(w, 20);
    server.hangUp();
    QTRY_COMPARE(w.Label6->text(), u"Status: No Carrier; redialing in 2 s (any key stops it)"_s);
    tick(w, 2);
    QTRY_COMPARE(gate.heldOpen(), 1);
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n"_s));
    QVERIFY(w.session().redialPending());

    QVERIFY(focusInputLine(w));
    QTest::keyClick(w.Text1, Qt::Key_Escape);
    QCOMPARE(w.Label6->text(), u"Status: Redial stopped"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nNO CARRIER\n"_s));
    QTRY_COMPARE(gate.heldOpen(), 0);
    tick(w, 70);
    runEventLoopFor(100);
    QCOMPARE(gate.held(), 1);
}

void TestStayingConnected::statusTellsWhyADialFailed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");     // the status after "Status: "
    QTest::addColumn<QString>("detail");  // in the status's tool tip; empty for none
    QTest::newRow("unknown number")
        << u"number"_s << u"no such number in the phonebook"_s << QString();
    QTest::newRow("unknown host") << u"host"_s << u"host not found"_s << QString();
    QTest::newRow("nobody listening") << u"refused"_s << u"connection refused"_s << QString();
    // The library's own words are kept for whoever looks closer.
    QTest::newRow("TLS to a plain server")
        << u"plain"_s << u"the server did not answer in TLS (is this its TLS port?)"_s
        << u"wrong version number"_s;
    QTest::newRow("changed certificate")
        << u"changed"_s << u"certificate refused: it changed since it was accepted"_s << QString();
}

void TestStayingConnected::statusTellsWhyADialFailed() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QFETCH(QString, detail);
    const bool tls = kind == u"plain" || kind == u"changed";
    if (tls && !QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    CertificateMaker maker;
    std::unique_ptr<LocalServer> server;
    QByteArray value;
    QByteArray settings;
    if (kind == u"host") {
        value = "no-such-host.invalid:4201";
    } else if (kind == u"refused") {
        value = "127.0.0.1:" + QByteArray::number(closedPort());
    } else if (kind == u"plain") {
        server = std::make_unique<LocalServer>();
        value = "tls:" + server->address();
    } else if (kind == u"changed") {
        const Credentials accepted = maker.selfSigned(u"accepted"_s, u"IP:127.0.0.1"_s);
        const Credentials shown = maker.selfSigned(u"shown"_s, u"IP:127.0.0.1"_s);
        QVERIFY(!accepted.certificate.isNull() && !shown.certificate.isNull());
        server = std::make_unique<LocalServer>(shown.certificate, shown.key);
        value = "tls:" + server->address();
        settings = "[Certificates]\r\n" + server->address() +
                   "=sha256:" + accepted.certificate.digest(QCryptographicHash::Sha256).toHex() +
                   "\r\n\r\n";
    }
    WindowSession s("modem",
                    (value.isEmpty() ? QByteArray() : phonebook("555-1234", value)) + settings);
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    typeLine(w, kind == u"number" ? u"ATDT 555-9999"_s : u"ATDT 555-1234"_s);
    if (kind == u"plain") {
        // A MUCK greets at once, in the clear.
        QVERIFY(server->waitForClient());
        server->send("Welcome to TestMUCK\r\n");
    }
    if (kind == u"changed") {
        const QString told = answer(QMessageBox::Ok);
        QVERIFY2(told.contains(u"has changed"_s), qPrintable(told));
    }
    const QString result = kind == u"number" ? u"\nERROR\n"_s : u"\nNO CARRIER\n"_s;
    QTRY_VERIFY_WITH_TIMEOUT(s.shownText().endsWith(result), 60'000);
    QCOMPARE(w.Label6->text(), u"Status: "_s + why);
    QCOMPARE(w.Label6->textFormat(), Qt::PlainText);
    if (detail.isEmpty()) {
        QCOMPARE(w.Label6->toolTip(), QString());
    } else {
        QVERIFY2(w.Label6->toolTip().contains(detail), qPrintable(w.Label6->toolTip()));
    }

    // ATI4 lists the phonebook and the same failure.
    const QString failure = w.Label6->text().mid(8);
    typeLine(w, u"ATI4"_s);
    const QString entry =
        value.isEmpty() ? u"No phonebook entries"_s : u"555-1234="_s + QString::fromLatin1(value);
    QTRY_VERIFY2(s.shownText().endsWith(u"ATI4\n\n"_s + entry + u"\nLast failure: "_s + failure +
                                        u"\n\nOK\n"_s),
                 qPrintable(s.shownText().right(300)));
}

QTEST_MAIN(TestStayingConnected)
#include "tst_staying_connected.moc"
