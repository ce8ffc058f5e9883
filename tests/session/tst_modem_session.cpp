#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QSslSocket>

#include "local_server.h"
#include "session_fixture.h"
#include "test_certificates.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

const QByteArray InitializeOnTheNetwork =
    "@set me=_arrive/vyrt:&[vyrt] {ref:here} {name:here}\r\nOUTPUTPREFIX [on]\r\n"
    "OUTPUTSUFFIX [off]\r\n";
const QByteArray QuitOnTheNetwork = "@set me=_arrive/vyrt:\r\nQUIT\r\n";

QByteArray phonebook(const QByteArray& number, const QByteArray& address) {
    return "[Phonebook]\r\n" + number + '=' + address + "\r\n\r\n";
}

// Gives the window the keyboard and waits until the input line has it.
bool focusInputLine(Form1& window) {
    window.activateWindow();
    return runUntil([&] { return QApplication::focusWidget() == window.Text1; });
}

// Types `line` on the input line and presses Enter, as the player does.
void typeLine(Form1& window, const QString& line) {
    QTest::keyClicks(window.Text1, line);
    QTest::keyClick(window.Text1, Qt::Key_Return);
}

QMessageBox* certificateBox(const Form1& window) {
    auto* box = window.findChild<QMessageBox*>(u"CertificateBox"_s);
    return box && box->isVisible() ? box : nullptr;
}

}  // namespace

class TestModemSession : public QObject {
    Q_OBJECT
private slots:
    void playsAMuckThroughTheBuiltInModem();
    void certificateIsAskedAboutInAMessageBox();
    void badDialsAreAnsweredAndTheWindowStaysResponsive();
};

void TestModemSession::playsAMuckThroughTheBuiltInModem() {
    LocalServer server;
    Session s("modem", phonebook("555-1234", server.address()));
    Form1& w = *s.window;
    s.pressOk();
    QVERIFY(!s.dialog());
    QCOMPARE(w.Label6->text(), u"Status: On Line"_s);
    QCOMPARE(w.Label8->text(), u"COM 2"_s);
    QCOMPARE(w.Label9->text(), u"BAUD: 9600"_s);
    // The modem echoes the set-up string and answers it.
    QTRY_COMPARE(s.shownText(), u"AT&FE1M1Q0V1X1S11=60\n\nOK\n"_s);

    QVERIFY(focusInputLine(w));
    typeLine(w, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    server.send("\xff\xfd\x18\xff\xfb\x01Welcome to TestMUCK\r\nlogin: \xff\xf9");
    QTRY_VERIFY(
        s.shownText().endsWith(u"ATDT 555-1234\n\nCONNECT 9600\nWelcome to TestMUCK\nlogin: "_s));
    QCOMPARE(server.receive(6), "\xff\xfc\x18\xff\xfe\x01");

    typeLine(w, u"connect guest guest"_s);
    QCOMPARE(server.receive(21), "connect guest guest\r\n");
    server.send("\r\nHello, guest.\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"\nlogin: \nHello, guest.\n"_s));
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
    QVERIFY(w.SessionReady());

    server.send("[on]\r\n[vyrt] #1234 Town Square\r\nA fountain splashes.\r\n[off]\r\n");
    QTRY_COMPARE(w.windowTitle(), u"Tavolin 0.9.2 - Town Square"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\nHello, guest.\nA fountain splashes.\n"_s));
    QVERIFY(!s.shownText().contains(u"[on]"_s));

    // QUIT: the server says goodbye and hangs up; the line stays open.
    QTest::mouseClick(w.Command13[8], Qt::LeftButton);
    QCOMPARE(server.receive(QuitOnTheNetwork.size()), QuitOnTheNetwork);
    server.send("Goodbye.\r\n");
    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nGoodbye.\n\nNO CARRIER\n"_s));
    QCOMPARE(w.sessionState(), SessionState::PortOpen);
    QVERIFY(w.GameInit->isEnabled());
    QCOMPARE(w.Label6->text(), u"Status: On Line"_s);

    // Dialing again works; Exit hangs up.
    QVERIFY(focusInputLine(w));
    typeLine(w, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    w.FileExit->trigger();
    QVERIFY(server.waitUntilHungUp());
}

void TestModemSession::certificateIsAskedAboutInAMessageBox() {
    if (!QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    CertificateMaker maker;
    const Credentials credentials = maker.selfSigned(u"localhost"_s, u"IP:127.0.0.1"_s);
    QVERIFY(!credentials.certificate.isNull());
    LocalServer server(credentials.certificate, credentials.key);
    Session s("modem", phonebook("5550001", "tls:" + server.address()));
    Form1& w = *s.window;
    s.pressOk();
    QTRY_VERIFY(s.shownText().endsWith(u"\nOK\n"_s));

    // Declined with Escape.
    QVERIFY(focusInputLine(w));
    typeLine(w, u"ATDT 5550001"_s);
    QTRY_VERIFY(certificateBox(w));
    QVERIFY(certificateBox(w)->text().contains(u"SHA-256"_s));
    QTest::keyClick(certificateBox(w), Qt::Key_Escape);
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));

    // Accepted: connected and remembered.
    QVERIFY(focusInputLine(w));
    typeLine(w, u"ATDT 5550001"_s);
    QTRY_VERIFY(certificateBox(w));
    QTest::mouseClick(certificateBox(w)->button(QMessageBox::Yes), Qt::LeftButton);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    QFile settings(u"TAVOLIN.INI"_s);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray entry =
        "[Certificates]\r\n127.0.0.1:" + QByteArray::number(server.port()) + "=sha256:";
    QVERIFY(settings.readAll().contains(entry));
}

void TestModemSession::badDialsAreAnsweredAndTheWindowStaysResponsive() {
    LocalServer silent;  // takes the call and never begins TLS
    Session s("modem", phonebook("5550002", "tls:" + silent.address()));
    Form1& w = *s.window;
    s.pressOk();
    QTRY_VERIFY(s.shownText().endsWith(u"\nOK\n"_s));
    QVERIFY(focusInputLine(w));

    typeLine(w, u"AT!@#"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"AT!@#\n\nERROR\n"_s));
    QApplication::clipboard()->setText(u"AT"_s + QString(10'000, u'E'));
    QTest::keyClick(w.Text1, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w.Text1, Qt::Key_Return);
    QTRY_VERIFY(s.shownText().endsWith(u"EEEE\n\nERROR\n"_s));
    typeLine(w, u"ATDT 555-9999"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"ATDT 555-9999\n\nERROR\n"_s));
    typeLine(w, u"ATDT no-such-host.invalid:4201"_s);
    QTRY_VERIFY_WITH_TIMEOUT(s.shownText().endsWith(u"\nNO CARRIER\n"_s), 60'000);

    // A call that hangs in the middle of its TLS handshake: typing still works, and ends it.
    typeLine(w, u"ATDT 5550002"_s);
    QVERIFY(silent.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"ATDT 5550002\n"_s));
    typeLine(w, u"x"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"ATDT 5550002\n\nNO CARRIER\n"_s));
    QVERIFY(silent.waitUntilHungUp());
    typeLine(w, u"AT"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"AT\n\nOK\n"_s));
}

QTEST_MAIN(TestModemSession)
#include "tst_modem_session.moc"
