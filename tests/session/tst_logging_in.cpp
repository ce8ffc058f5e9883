// Logging in over the built-in modem, through the real main window and real servers on
// 127.0.0.1: the log-in of a phonebook entry's character, whether the server took it, the
// session made ready after it, and the end of a ready session by a typed QUIT or a dropped call.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "local_server.h"
#include "log/log_file_dialog.h"
#include "modem_calls.h"
#include "modem_helpers.h"
#include "player_actions.h"
#include "session_fixture.h"
#include "test_files.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

const QByteArray Refusal = "Either that player does not exist, or has a different password.\r\n";
const QByteArray RoomZero = "Room Zero(#0R)\r\nYou are in Room Zero.\r\n";
const QByteArray Farewell = "@set me=_arrive/vyrt:\r\nQUIT\r\n";

// The server greets the call, takes Alice's connect line and answers it with `answer`.
void greetAndAnswer(WindowSession& s, LocalServer& server, const QByteArray& answer) {
    server.send("Welcome!\r\nUse: connect <name> <password>\r\n");
    QCOMPARE(server.receive(AliceLogsIn.size()), AliceLogsIn);
    QTRY_COMPARE(s.window->Label6->text(), u"Status: Logging in as Alice"_s);
    server.send(answer);
}

bool barsEnabled(const Form1& w) {
    return w.Command13[0]->isEnabled() && w.Command14[0]->isEnabled() && w.GameQuit->isEnabled();
}

}  // namespace

class TestLoggingIn : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void logsTheEntrysCharacterIn_data();
    void logsTheEntrysCharacterIn();
    void greetingEndsTwoSecondsAfterItsLastByte();
    void refusedLogInIsSaidAndNotRedialed();
    void statusToolTipIsPlainText();
    void typedQuit_data();
    void typedQuit();
    void droppedReadySessionIsReadyAgainAtTheNextLogIn();
};

void TestLoggingIn::logsTheEntrysCharacterIn_data() {
    QTest::addColumn<QByteArray>("value");     // of the phonebook entry
    QTest::addColumn<QByteArray>("greeting");  // what the server sends after CONNECT
    QTest::addColumn<QByteArray>("sent");      // what the server then gets
    QTest::addColumn<QString>("status");       // once the server has answered
    QTest::addColumn<bool>("ready");
    QTest::newRow("the greeting asks to connect")
        << "%1,Alice"_ba
        << "Welcome!\r\nUse: connect <name> <password>\r\n"_ba << AliceLogsIn
        << u"Status: Logged in as Alice"_s << true;
    QTest::newRow("a quiet spell after the greeting")
        << "%1, Alice ,Reconnect=0"_ba
        << "Welcome to TestMUCK\r\n"_ba << AliceLogsIn << u"Status: Logged in as Alice"_s << true;
    QTest::newRow("the entry keeps the set-up to the player")
        << "%1,Alice,initialize=0"_ba
        << "Use: connect <name> <password>\r\n"_ba << AliceLogsIn << u"Status: Logged in as Alice"_s
        << false;
    QTest::newRow("a character nobody stored")
        << "%1,Bob"_ba
        << "Use: connect <name> <password>\r\n"_ba << QByteArray() << u"Status: Not logged in"_s
        << false;
    QTest::newRow("no character") << "%1"_ba
                                  << "connect <name> <password>\r\n"_ba << QByteArray()
                                  << u"Status: On Line"_s << false;
}

void TestLoggingIn::logsTheEntrysCharacterIn() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, sent);
    QFETCH(QString, status);
    QFETCH(bool, ready);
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
    if (sent.isEmpty()) {
        runEventLoopFor(CallLogIn::QuietMilliseconds + 500);
        QCOMPARE(server.takeReceived(), QByteArray());
    } else {
        QCOMPARE(server.receive(sent.size()), sent);
        server.send(RoomZero);
    }
    QTRY_COMPARE(w.Label6->text(), status);
    if (status == u"Status: Not logged in") {
        QCOMPARE(w.Label6->toolTip(), u"Status: Not logged in: no stored character Bob"_s);
        QCOMPARE(w.Label6->accessibleDescription(), w.Label6->toolTip());
    }
    // Made ready as Game > Initialize does, once the server took the log-in.
    QCOMPARE(w.session().SessionReady(), ready);
    QCOMPARE(barsEnabled(w), ready);
    if (ready) {
        QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
        QVERIFY(!w.GameInit->isEnabled());
    }
    // Once only, and never in the box or the log.
    w.Command13[3]->click();
    if (ready) {
        QTRY_VERIFY(w.findChild<FileForm*>());
        QTest::mouseClick(w.findChild<FileForm*>()->Command1, Qt::LeftButton);
        QTRY_VERIFY(w.session().log().Logging());
    }
    runEventLoopFor(CallLogIn::QuietMilliseconds + 500);
    QCOMPARE(server.takeReceived(), QByteArray());
    server.send("Hello.\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"Hello.\n"_s));
    QVERIFY(!s.shownText().contains(u"Hunter2"_s));
    if (w.session().log().Logging()) {
        const QString log = w.logFile().fileName();
        w.Command13[3]->click();
        const QByteArray logged = readFile(log);
        QVERIFY(logged.contains("Hello.\r\n"));
        QVERIFY(!logged.contains("Hunter2"));
    }
}

void TestLoggingIn::greetingEndsTwoSecondsAfterItsLastByte() {
    QTemporaryDir config;
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address() + ",Alice"));
    Form1& w = *s.window;
    storeAlice(w, config);
    QVERIFY(openModem(s));
    dial(s, server);
    // The welcome comes in two parts, the second late; the session's ticks come meanwhile as
    // they may.
    server.send("Welcome to TestMUCK\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"Welcome to TestMUCK\n"_s));
    tick(w, 1);
    runEventLoopFor(1200);
    tick(w, 1);
    runEventLoopFor(100);
    QCOMPARE(server.takeReceived(), QByteArray());
    server.send("Please be kind.\r\n");
    QElapsedTimer sinceLastByte;
    sinceLastByte.start();
    QTRY_VERIFY(s.shownText().endsWith(u"Please be kind.\n"_s));
    tick(w, 2);
    QCOMPARE(server.receive(AliceLogsIn.size()), AliceLogsIn);
    // The program heard the last byte after the test sent it.
    QVERIFY2(sinceLastByte.elapsed() >= CallLogIn::QuietMilliseconds,
             qPrintable(QString::number(sinceLastByte.elapsed())));
}

void TestLoggingIn::refusedLogInIsSaidAndNotRedialed() {
    QTemporaryDir config;
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address() + ",Alice,Reconnect=1"));
    Form1& w = *s.window;
    storeAlice(w, config);
    QVERIFY(openModem(s));
    dial(s, server);
    greetAndAnswer(s, server, Refusal + "Use: connect <name> <password>\r\n");
    QTRY_COMPARE(w.Label6->text(), u"Status: Log-in refused"_s);
    QVERIFY2(w.Label6->toolTip().contains(u"refused the log-in of Alice"_s),
             qPrintable(w.Label6->toolTip()));
    runEventLoopFor(CallLogIn::QuietMilliseconds + 500);
    QCOMPARE(w.Label6->text(), u"Status: Log-in refused"_s);
    QVERIFY(!w.session().SessionReady());
    QCOMPARE(server.takeReceived(), QByteArray());

    // The server gives up on the call: it is not dialed again.
    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    QVERIFY(!w.session().calls().redialPending());
    tick(w, 70);
    runEventLoopFor(100);
    QCOMPARE(server.connections(), 1);

    // The player's own dial redials again when it drops.
    QTest::keyClick(w.Text1, Qt::Key_F5);
    QVERIFY(server.waitForClient());
    greetAndAnswer(s, server, RoomZero);
    QTRY_COMPARE(w.Label6->text(), u"Status: Logged in as Alice"_s);
    server.hangUp();
    QTRY_VERIFY(w.session().calls().redialPending());
}

// The whole status in the status field's tool tip is shown as the words it is: a character name
// from the settings file that looks like markup draws nothing.
void TestLoggingIn::statusToolTipIsPlainText() {
    LocalServer server;
    const QByteArray character = "<b>Bob</b><img src='/tmp/seen.png'>";
    WindowSession s("modem", phonebook("555-1234", server.address() + "," + character));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    dial(s, server);
    server.send("Use: connect <name> <password>\r\n");
    QTRY_COMPARE(w.Label6->text(), u"Status: Not logged in"_s);
    const QString whole =
        u"Status: Not logged in: no stored character "_s + QString::fromUtf8(character);
    QCOMPARE(w.Label6->toolTip(), whole);
    QCOMPARE(shownToolTip(w.Label6), whole);
}

void TestLoggingIn::typedQuit_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("ends");  // the session, and the redialing of the call
    QTest::newRow("QUIT") << u"QUIT"_s << Farewell << true;
    QTest::newRow("quit, which the server does not take") << u"quit"_s << "quit\r\n"_ba << false;
    QTest::newRow("QUIT with more after it") << u"QUIT now"_s << "QUIT now\r\n"_ba << false;
}

void TestLoggingIn::typedQuit() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    QFETCH(bool, ends);
    QTemporaryDir config;
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address() + ",Alice,Reconnect=1"));
    Form1& w = *s.window;
    storeAlice(w, config);
    QVERIFY(openModem(s));
    dial(s, server);
    greetAndAnswer(s, server, RoomZero);
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
    QVERIFY(w.session().SessionReady());
    server.send("[vyrt] #3 Fountain\r\n");
    QTRY_VERIFY(w.windowTitle().endsWith(u" - Fountain"_s));

    typeLine(w, typed);
    QCOMPARE(server.receive(sent.size()), sent);
    // The room marker goes before QUIT, as with the button, and the session ends with it.
    QCOMPARE(w.session().SessionReady(), !ends);
    QCOMPARE(barsEnabled(w), !ends);
    QCOMPARE(w.windowTitle().endsWith(u" - Fountain"_s), !ends);
    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    QCOMPARE(w.session().calls().redialPending(), !ends);
}

void TestLoggingIn::droppedReadySessionIsReadyAgainAtTheNextLogIn() {
    QTemporaryDir config;
    LocalServer server;
    // The entry leaves the set-up to the player, who makes the session ready.
    WindowSession s("modem",
                    phonebook("555-1234", server.address() + ",Alice,Reconnect=1,Initialize=0"));
    Form1& w = *s.window;
    storeAlice(w, config);
    QVERIFY(openModem(s));
    dial(s, server);
    greetAndAnswer(s, server, RoomZero);
    QTRY_COMPARE(w.Label6->text(), u"Status: Logged in as Alice"_s);
    QVERIFY(!w.session().SessionReady());
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
    server.send("[vyrt] #3 Fountain\r\n");
    QTRY_VERIFY(w.windowTitle().endsWith(u" - Fountain"_s));
    // After the log-in a line that begins as one (Fuzzball takes any "co..." before it) is a
    // command like any other: Alice stays the one logged in.
    typeLine(w, u"cough at Bob"_s);
    QCOMPARE(server.receive(14), "cough at Bob\r\n");
    server.send("You cough at Bob.\r\n");
    runEventLoopFor(CallLogIn::QuietMilliseconds + 500);

    // The call drops with the room marker still on the character; the redial logs back in and
    // makes the session ready again, in the room it was in.
    server.hangUp();
    QTRY_VERIFY(w.session().calls().redialPending());
    QVERIFY(!w.session().SessionReady());
    tick(w, Redialer::FirstWait);
    QVERIFY(server.waitForClient());
    greetAndAnswer(s, server, RoomZero);
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
    QVERIFY(w.session().SessionReady());
    QVERIFY(barsEnabled(w));
    QVERIFY(w.windowTitle().endsWith(u" - Fountain"_s));
    QCOMPARE(w.Label6->text(), u"Status: Logged in as Alice"_s);

    // After QUIT nothing is left to mend: the next log-in leaves the set-up to the player.
    QTest::mouseClick(w.Command13[8], Qt::LeftButton);
    QCOMPARE(server.receive(Farewell.size()), Farewell);
    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    QTest::keyClick(w.Text1, Qt::Key_F5);
    QVERIFY(server.waitForClient());
    greetAndAnswer(s, server, RoomZero);
    QTRY_COMPARE(w.Label6->text(), u"Status: Logged in as Alice"_s);
    runEventLoopFor(200);
    QCOMPARE(server.takeReceived(), QByteArray());
    QVERIFY(!w.session().SessionReady());
}

QTEST_MAIN(TestLoggingIn)
#include "tst_logging_in.moc"
