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
#include "modem_calls.h"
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

// What the status field shows while a redial waits `seconds` more.
QString redialIn(int seconds) {
    return u"Status: Redial in %1 s"_s.arg(seconds);
}

// A port on 127.0.0.1 where nobody listens.
quint16 closedPort() {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    return listener.serverPort();
}

// Passes the first call through to a server on `serverPort`; every later one to a server on
// `laterPort`, or, without one, takes it and says nothing, so that a TLS handshake over it never
// ends.
class Gate : public QObject {
public:
    explicit Gate(quint16 serverPort, quint16 laterPort = 0)
        : serverPort_(serverPort), laterPort_(laterPort) {
        listener_.listen(QHostAddress::LocalHost);
        connect(&listener_, &QTcpServer::newConnection, this, &Gate::take);
    }

    // The phonebook must dial this address and not the server's, or the calls would bypass the
    // gate.
    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(listener_.serverPort()); }
    // Counts the calls ever taken and kept silent and never goes down, so it also tells that no
    // further call came; heldOpen() goes down as callers leave.
    int held() const { return held_; }
    int heldOpen() const { return heldOpen_; }

private:
    void take() {
        QTcpSocket* client = listener_.nextPendingConnection();
        // The count goes up before it is compared: the first call makes it 1 and goes to
        // serverPort_, the second makes it 2 and goes to laterPort_.
        const quint16 port = ++calls_ > 1 ? laterPort_ : serverPort_;
        if (port == 0) {
            ++held_;
            ++heldOpen_;
            // The count falls when the caller closes its end, which is how a test sees that a dial
            // was really given up and not just hidden from the player.
            connect(client, &QTcpSocket::disconnected, this, [this] { --heldOpen_; });
            return;
        }
        auto* server = new QTcpSocket(this);
        // The connection is not up yet when this returns. What the client sends meanwhile waits in
        // this socket's write buffer.
        server->connectToHost(QHostAddress::LocalHost, port);
        connect(client, &QTcpSocket::readyRead, server,
                [client, server] { server->write(client->readAll()); });
        connect(server, &QTcpSocket::readyRead, client,
                [client, server] { client->write(server->readAll()); });
        // A hang-up by the server has to reach the client, or the call would never drop.
        // disconnectFromHost sends what is still waiting to be written before it closes.
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
    }

    QTcpServer listener_;
    quint16 serverPort_;
    quint16 laterPort_;
    int calls_ = 0;
    int held_ = 0;
    int heldOpen_ = 0;
};

// The entry and certificate lines that dial `gate` over TLS with `accepted` pinned.
QByteArray pinnedThrough(const Gate& gate, const QSslCertificate& accepted) {
    // The certificate is filed under the gate's address because that is the one dialed. The gate
    // only copies bytes, so the handshake still shows the certificate of the server behind it.
    return phonebook("555-1234", "tls:" + gate.address() + ",,Reconnect=1") + "[Certificates]\r\n" +
           gate.address() + "=sha256:" + accepted.digest(QCryptographicHash::Sha256).toHex() +
           "\r\n\r\n";
}

}  // namespace

// The tests pass time with tick, counted in the seconds the status field shows: "Redial in 2 s"
// becomes "Redial in 1 s" after tick(w, 1). Network events need the real event loop, hence the
// QTRY_ macros for what must happen and runEventLoopFor before checking that something did not
// happen.
class TestStayingConnected : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, and again before each data row.
    void init() { failOnUnexpectedWarnings(); }
    void redialsTheLastNumber();
    void redialsADroppedCall_data();
    void redialsADroppedCall();
    void stopsAfterFiveShortRedials();
    void waitAfterARedialedCall_data();
    void waitAfterARedialedCall();
    void backsOffWhileTheServerIsDown();
    void stoppingGivesUpADialUnderWay();
    void stopsAtARedialsRefusedCertificate();
    void statusSaysThatItDials();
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
    // F5 does the same as typing ATDL, so with no number to dial the refusal comes from the modem
    // as ERROR and not from a disabled menu item.
    QTest::keyClick(w.Text1, Qt::Key_F5);
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nERROR\n"_s));
    QCOMPARE(w.Label6->text(), u"Status: no number dialed yet"_s);

    dial(s, server);
    QVERIFY(!w.GameRedial->isEnabled());
    // F5 during the call sends nothing anywhere.
    QTest::keyClick(w.Text1, Qt::Key_F5);
    // Gives a line sent by mistake time to arrive; without the wait the two checks below would
    // pass too early to mean anything.
    runEventLoopFor(100);
    QVERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    QCOMPARE(server.takeReceived(), QByteArray());

    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    // The item may still be disabled when NO CARRIER appears, and F5 does nothing while it is, so
    // the key has to wait for it.
    QTRY_VERIFY(w.GameRedial->isEnabled());
    QTest::keyClick(w.Text1, Qt::Key_F5);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\nATDL\n\nCONNECT 9600\n"_s));
    // Counts every call since the start: the dial and the F5 redial. The typed ATDL and the menu
    // bring it to 4 at the end.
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
    // The entry has no Reconnect=1, so the dropped call left no redial waiting to be stopped.
    QVERIFY(!w.GameStopRedial->isEnabled());
    chooseFromMenu(w.Game, w.GameRedial);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nCONNECT 9600\n"_s));
    QCOMPARE(server.connections(), 4);
    QCOMPARE(server.takeReceived(), QByteArray());
}

// What counts is who ended the call. QUIT is the player's ending although the server is the one
// that closes the connection, so it must not be redialed.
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
    // S12 is the Hayes guard time in fiftieths of a second: 5 makes it 100 ms. The pause of 150 ms
    // before +++ below depends on it.
    typeLine(w, u"ATS12=5"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"ATS12=5\n\nOK\n"_s));
    dial(s, server);
    // This server says nothing, so the log-in comes after time alone. After the redial below, the
    // server's line about connect brings it without a tick.
    tick(w, 2);
    QCOMPARE(server.receive(AliceLogsIn.size()), AliceLogsIn);
    // The call stays up long enough to count as played.
    tick(w, 20);
    QTest::keyClick(w.Text1, Qt::Key_F3);
    // Reading these bytes off leaves the server's buffer empty, so that the later comparisons
    // start at the text they are about.
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);

    if (end == u"server") {
        server.hangUp();
    } else if (end == u"quit") {
        QTest::mouseClick(w.Command13[8], Qt::LeftButton);
        // The button's text is taken first, so that the hang-up follows the player's QUIT.
        server.receive(29);
        server.hangUp();
    } else {
        // The escape needs silence on the line before it. This is real time, which tick does not
        // replace.
        QTest::qWait(150);
        typeLine(w, u"+++"_s);
        // Only after this OK is the modem in command mode; an ATH typed earlier could go to the
        // server as text.
        QTRY_VERIFY(s.shownText().endsWith(u"\n\nOK\n"_s));
        typeLine(w, u"ATH"_s);
        QVERIFY(server.waitUntilHungUp());
    }
    // The server's hang-up ends in NO CARRIER, the player's ATH in OK.
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s) || s.shownText().endsWith(u"\nOK\n"_s));
    QTRY_COMPARE(w.session().sessionState(), SessionState::PortOpen);
    if (!redialed) {
        QCOMPARE(w.Label6->text(), u"Status: No Carrier"_s);
        QVERIFY(!w.session().calls().redialPending());
        // Seventy seconds is more than the longest wait between redials, 60 in
        // backsOffWhileTheServerIsDown, so a redial still planned would have dialed by now.
        tick(w, 70);
        runEventLoopFor(100);
        QCOMPARE(server.connections(), 1);
        return;
    }
    QCOMPARE(w.Label6->text(), redialIn(2));
    QCOMPARE(w.Label6->toolTip(), u"Status: No Carrier; redialing in 2 s (any key stops it)"_s);
    QCOMPARE(w.Label6->accessibleDescription(), w.Label6->toolTip());
    QVERIFY(w.GameStopRedial->isEnabled());
    // An implication: the Redial item may be enabled during the countdown only if the session can
    // redial.
    QVERIFY(!w.GameRedial->isEnabled() || w.session().calls().canRedial());
    tick(w, 1);
    QCOMPARE(w.Label6->text(), redialIn(1));
    tick(w, 1);
    // The second tick brings the count from 1 to 0, and the redial goes out then, with no key
    // pressed.
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\nATDL\n\nCONNECT 9600\n"_s));
    // The log-in follows as after a dial of the player's.
    server.send("Use: connect <name> <password>\r\n");
    QCOMPARE(server.receive(AliceLogsIn.size()), AliceLogsIn);
    QVERIFY(!s.shownText().contains(u"Hunter2"_s));

    // The next drop comes at once: the wait grows. A key stops it, and types nothing.
    server.hangUp();
    // The redialed call ended with no time passed and no command from the player, so the wait
    // doubles from 2 to 4.
    QTRY_COMPARE(w.Label6->text(), redialIn(4));
    QVERIFY(focusInputLine(w));
    QTest::keyClick(w.Text1, Qt::Key_X);
    QCOMPARE(w.Label6->text(), u"Status: Redial stopped"_s);
    // The key that stops the countdown is used up by it. If it also reached the input line, an x
    // would stand there.
    QCOMPARE(w.Text1->lineText(), QString());
    QVERIFY(!w.session().calls().redialPending());
    tick(w, 70);
    runEventLoopFor(100);
    QCOMPARE(server.connections(), 2);

    // Game > Stop Redial stops the next one.
    QTest::keyClick(w.Text1, Qt::Key_F5);
    QVERIFY(server.waitForClient());
    tick(w, 20);
    server.hangUp();
    QTRY_COMPARE(w.Label6->text(), redialIn(2));
    QVERIFY(popUpMenu(w, w.Game));
    chooseFromMenu(w.Game, w.GameStopRedial);
    QTRY_COMPARE(w.Label6->text(), u"Status: Redial stopped"_s);
    tick(w, 70);
    runEventLoopFor(100);
    // The player's dial, the automatic redial and the F5 make three. The redial stopped from the
    // menu must not add a fourth.
    QCOMPARE(server.connections(), 3);
}

void TestStayingConnected::stopsAfterFiveShortRedials() {
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address() + ",,Reconnect=1"));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    dial(s, server);
    // Each call ends eleven seconds after it came up; the wait doubles all the same.
    for (const int wait : {2, 4, 8, 16, 32}) {
        tick(w, 11);
        server.hangUp();
        QTRY_COMPARE(w.Label6->text(), redialIn(wait));
        const int calls = server.connections();
        // Stops one second short of the wait, to show that no dial goes out early; the last tick
        // below then brings it.
        tick(w, wait - 1);
        runEventLoopFor(50);
        QCOMPARE(server.connections(), calls);
        tick(w, 1);
        QVERIFY(server.waitForClient());
        QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nCONNECT 9600\n"_s));
    }
    tick(w, 11);
    // The fifth redialed call ends short like the others. Instead of a wait of 64 or 60 seconds,
    // the redialing ends with a box.
    server.hangUp();
    const QString told = answer(QMessageBox::Ok);
    QVERIFY2(told.contains(u"5 times in a row"_s), qPrintable(told));
    QCOMPARE(w.Label6->text(), u"Status: Redial stopped"_s);
    QVERIFY2(w.Label6->toolTip().contains(u"5 redialed calls"_s), qPrintable(w.Label6->toolTip()));
    QVERIFY(!w.session().calls().redialPending());
    tick(w, 70);
    runEventLoopFor(100);
    // The first dial and the five redials.
    QCOMPARE(server.connections(), 6);
    QVERIFY(!visibleBox());
}

// A redialed call takes the wait back to 2 if it lasts five minutes or the player sends a command
// in it. Otherwise the wait doubles: 200 idle seconds still give 4, while 20 seconds with a
// command give 2.
void TestStayingConnected::waitAfterARedialedCall_data() {
    QTest::addColumn<int>("upSeconds");  // how long the redialed call stays up
    QTest::addColumn<bool>("typed");     // whether the player sends a command in it
    QTest::addColumn<int>("wait");       // before the next redial
    QTest::newRow("a call of minutes") << 200 << false << 4;
    QTest::newRow("a call of five minutes") << 300 << false << 2;
    QTest::newRow("a short call the player played in") << 20 << true << 2;
}

void TestStayingConnected::waitAfterARedialedCall() {
    QFETCH(int, upSeconds);
    QFETCH(bool, typed);
    QFETCH(int, wait);
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address() + ",,Reconnect=1"));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    dial(s, server);
    // The player's own call is dropped at once only to bring on a redial; the length of the
    // redialed call is what the rows vary.
    server.hangUp();
    QTRY_COMPARE(w.Label6->text(), redialIn(2));
    tick(w, 2);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nCONNECT 9600\n"_s));
    if (typed) {
        typeLine(w, u"look"_s);
        // Waiting for the six bytes makes sure that the command went out before the call ends.
        QCOMPARE(server.receive(6), "look\r\n"_ba);
    }
    tick(w, upSeconds);
    server.hangUp();
    QTRY_COMPARE(w.Label6->text(), redialIn(wait));
}

void TestStayingConnected::backsOffWhileTheServerIsDown() {
    // Held by pointer so that the server can be destroyed in the middle of the test.
    auto server = std::make_unique<LocalServer>();
    WindowSession s("modem", phonebook("555-1234", server->address() + ",,Reconnect=1"));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    dial(s, *server);
    tick(w, 20);
    // The server goes away for good: each redial is refused, and waits longer.
    server.reset();
    QTRY_COMPARE(w.Label6->text(), redialIn(2));
    int waited = 2;
    // The wait doubles up to a ceiling: after 32 comes 60 and not 64, and it stays there. The
    // limit of five is for short calls, not for dials that fail: six are refused here and a redial
    // is still pending.
    for (const int wait : {4, 8, 16, 32, 60, 60}) {
        const qsizetype dials = s.shownText().count(u"ATDL"_s);
        // Passes the wait set in the round before, 2 in the first round, while `wait` is the one
        // expected after the refusal.
        tick(w, waited);
        QTRY_COMPARE(w.Label6->text(), redialIn(wait));
        QCOMPARE(w.Label6->toolTip(),
                 u"Status: connection refused; redialing in %1 s (any key stops it)"_s.arg(wait));
        // The last two rounds show the same "60 s", so only the count of ATDL proves that exactly
        // one dial took place in each.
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
    // Without a second port the gate holds the redial silently. The handshake never ends, which
    // keeps the dial under way for as long as the test needs.
    Gate gate(server.port());
    WindowSession s("modem", pinnedThrough(gate, credentials.certificate));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    dial(s, server);
    tick(w, 20);
    // The gate passes this hang-up on, so the program sees an ordinary drop of its first call.
    server.hangUp();
    QTRY_COMPARE(w.Label6->text(), redialIn(2));
    tick(w, 2);
    QTRY_COMPARE(gate.heldOpen(), 1);
    // ATDL stands there without a result: the connection is accepted, but the dial is not
    // finished.
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n"_s));
    // A redial counts as pending while it dials too, not just during the countdown; this is why a
    // key can still stop it.
    QVERIFY(w.session().calls().redialPending());

    QVERIFY(focusInputLine(w));
    QTest::keyClick(w.Text1, Qt::Key_Escape);
    QCOMPARE(w.Label6->text(), u"Status: Redial stopped"_s);
    // The abandoned dial still gets its answer, NO CARRIER, but must not start another countdown.
    QTRY_VERIFY(s.shownText().endsWith(u"\nATDL\n\nNO CARRIER\n"_s));
    QTRY_COMPARE(gate.heldOpen(), 0);
    tick(w, 70);
    runEventLoopFor(100);
    // held() counts every call ever held, so 1 means that none came after the key.
    QCOMPARE(gate.held(), 1);
}

void TestStayingConnected::stopsAtARedialsRefusedCertificate() {
    if (!QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    CertificateMaker maker;
    const Credentials accepted = maker.selfSigned(u"accepted"_s, u"IP:127.0.0.1"_s);
    const Credentials shown = maker.selfSigned(u"shown"_s, u"IP:127.0.0.1"_s);
    QVERIFY(!accepted.certificate.isNull() && !shown.certificate.isNull());
    LocalServer first(accepted.certificate, accepted.key);
    LocalServer changed(shown.certificate, shown.key);
    // The first call meets the accepted certificate, the redial the changed one, both under the
    // one address the phonebook knows.
    Gate gate(first.port(), changed.port());
    WindowSession s("modem", pinnedThrough(gate, accepted.certificate));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    dial(s, first);
    tick(w, 20);
    first.hangUp();
    QTRY_COMPARE(w.Label6->text(), redialIn(2));
    tick(w, 2);
    // The redial meets another certificate: one box says so, and that nothing is redialed.
    QTRY_VERIFY(visibleBox());
    QVERIFY2(visibleBox()->text().contains(u"stopped redialing"_s),
             qPrintable(visibleBox()->text()));
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    QCOMPARE(w.Label6->text(), u"Status: Redial stopped"_s);
    QVERIFY(!w.session().calls().redialPending());
    // The box is still open here, so this also shows that time passing behind it neither dials nor
    // opens a second box.
    tick(w, 70);
    runEventLoopFor(200);
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Exactly one visible message box: the refused certificate and the end of the redialing are
    // told together.
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](QWidget* window) {
                               return window->isVisible() && qobject_cast<QMessageBox*>(window);
                           }),
             1);
    answer(QMessageBox::Ok);
    // The one ATDL is the redial that met the changed certificate.
    QCOMPARE(s.shownText().count(u"ATDL"_s), 1);
}

void TestStayingConnected::statusSaysThatItDials() {
    // Takes the call and never answers the TLS handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    WindowSession s("modem");
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    typeLine(w, u"ATDT tls:127.0.0.1:%1"_s.arg(silent.serverPort()));
    QTRY_COMPARE(w.Label6->text(), u"Status: Dialing"_s);
    // Proves that the call was really made before it is given up.
    QVERIFY(silent.waitForNewConnection(10'000));
    // A line typed while it dials gives the dial up.
    typeLine(w, QString());
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    // A dial the player gave up is no failure, so the status does not name one.
    QCOMPARE(w.Label6->text(), u"Status: On Line"_s);
}

// An empty `whole` means that the field has no tool tip, since its own words already say
// everything.
void TestStayingConnected::statusTellsWhyADialFailed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");  // in the status field
    // Its tool tip, when it says more; a beginning when it ends in …
    QTest::addColumn<QString>("whole");
    QTest::newRow("unknown number") << u"number"_s << u"Status: unknown number"_s
                                    << u"Status: unknown number: it is not in the phonebook"_s;
    QTest::newRow("unknown host") << u"host"_s << u"Status: host not found"_s << QString();
    QTest::newRow("nobody listening")
        << u"refused"_s << u"Status: connection refused"_s << QString();
    // The library's own words are kept for whoever looks closer.
    QTest::newRow("TLS to a plain server")
        << u"plain"_s << u"Status: not a TLS port"_s
        << u"Status: not a TLS port: the server did not answer in TLS (is this its TLS port?)\n…"_s;
    QTest::newRow("changed certificate")
        << u"changed"_s << u"Status: certificate refused"_s
        << u"Status: certificate refused: it changed since it was accepted"_s;
}

void TestStayingConnected::statusTellsWhyADialFailed() {
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    QFETCH(QString, whole);
    // Only these two kinds dial over TLS; the others run without a TLS backend too.
    const bool tls = kind == u"plain" || kind == u"changed";
    if (tls && !QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    CertificateMaker maker;
    std::unique_ptr<LocalServer> server;
    QByteArray value;
    QByteArray settings;
    if (kind == u"host") {
        // The top-level domain .invalid is reserved and never resolves, so the look-up fails on
        // any network.
        value = "no-such-host.invalid:4201";
    } else if (kind == u"refused") {
        value = "127.0.0.1:" + QByteArray::number(closedPort());
    } else if (kind == u"plain") {
        server = std::make_unique<LocalServer>();
        value = "tls:" + server->address();
    } else if (kind == u"changed") {
        const Credentials accepted = maker.selfSigned(u"accepted"_s, u"IP:127.0.0.1"_s);
        const Credentials other = maker.selfSigned(u"shown"_s, u"IP:127.0.0.1"_s);
        QVERIFY(!accepted.certificate.isNull() && !other.certificate.isNull());
        server = std::make_unique<LocalServer>(other.certificate, other.key);
        value = "tls:" + server->address();
        // The settings pin `accepted` for the address where the server shows `other`, as if the
        // certificate had been replaced since it was accepted.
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
        // The dialing side reads this clear text where it expects a TLS record, which is what
        // makes the handshake fail.
        server->send("Welcome to TestMUCK\r\n");
    }
    if (kind == u"changed") {
        const QString told = answer(QMessageBox::Ok);
        QVERIFY2(told.contains(u"has changed"_s), qPrintable(told));
    }
    // An unknown number is refused before any call is made, hence ERROR; a call that was tried and
    // failed ends in NO CARRIER.
    const QString result = kind == u"number" ? u"\nERROR\n"_s : u"\nNO CARRIER\n"_s;
    QTRY_VERIFY_WITH_TIMEOUT(s.shownText().endsWith(result), 60'000);
    QCOMPARE(w.Label6->text(), shown);
    const QString told = w.Label6->toolTip();
    if (whole.endsWith(u'…')) {
        // The closing … only marks the text as a beginning, so it is cut off before the
        // comparison. What follows is the TLS library's own wording.
        QVERIFY2(told.startsWith(whole.chopped(1)), qPrintable(told));
        QVERIFY2(told.contains(u"wrong version number"_s), qPrintable(told));
    } else {
        QCOMPARE(told, whole);
    }
    // As plain text, nothing in the message can be taken for markup.
    QCOMPARE(w.Label6->textFormat(), Qt::PlainText);
    // The status never runs over the port field beside it.
    QVERIFY(w.Label6->geometry().right() < w.Label8->geometry().left());

    // ATI4 lists the phonebook and the same failure.
    const QString failure = (told.isEmpty() ? shown : told).section(u'\n', 0, 0).mid(8);
    typeLine(w, u"ATI4"_s);
    const QString entry =
        value.isEmpty() ? u"No phonebook entries"_s : u"555-1234="_s + QString::fromLatin1(value);
    QTRY_VERIFY2(s.shownText().endsWith(u"ATI4\n\n"_s + entry + u"\nLast failure: "_s + failure +
                                        u"\n\nOK\n"_s),
                 qPrintable(s.shownText().right(300)));
}

QTEST_MAIN(TestStayingConnected)
#include "tst_staying_connected.moc"
