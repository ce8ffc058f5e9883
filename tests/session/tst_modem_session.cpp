/*
 * Plays whole calls through the program's real main window: tests type commands to the built-in
 * modem, a local server answers the call, and the checks compare the window's text, labels and
 * session state with the bytes that arrive at the far end. Most tests start with a window and a
 * phonebook entry, open the modem, dial, and press F3 to initialize the session. From there they
 * make the call go wrong, pause, end or start again. The order matters: each step waits for the
 * modem's answer before the next line is typed. Two tests use a serial line instead, to show where
 * it behaves differently.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "characters/form5.h"
#include "hostile_certificate_names.h"
#include "local_server.h"
#include "log/log_file_dialog.h"
#include "modem_helpers.h"
#include "player_actions.h"
#include "session_fixture.h"
#include "test_certificates.h"
#include "ui/window_look.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// What the quit button has to put on a network call, compared byte for byte. Lines end in CR LF
// here, while the serial tests further down expect a lone CR.
const QByteArray QuitOnTheNetwork = "@set me=_arrive/vyrt:\r\nQUIT\r\n";
// Telnet bytes: FF opens a command, FD, FB and FC are DO, WILL and WONT, and 06 is the TIMING-MARK
// option. The program sends DO after a command. The peer answers WILL or WONT once it has come
// that far in the stream, so either answer times the command before it.
const QByteArray DoTimingMark = "\xff\xfd\x06"_ba;
const QByteArray WillTimingMark = "\xff\xfb\x06"_ba;
const QByteArray WontTimingMark = "\xff\xfc\x06"_ba;
// How a server without reply markers answers the two lines that would set them.
const QByteArray UnmarkedSetUpAnswers =
    "Property set.\r\nHuh?  (Type \"help\" for help.)\r\nHuh?  (Type \"help\" for help.)\r\n";

// Opens the built-in modem from the port dialog, waits for its answer to the set-up string and
// gives the input line the keyboard.
bool openModem(WindowSession& s) {
    // The answer has to be at the very end of the text before the focus moves. If it does not
    // come, the && leaves the focus alone and the caller sees false.
    s.pressOk();
    return runUntil([&] { return s.shownText().endsWith(u"\nOK\n"_s); }) &&
           focusInputLine(*s.window);
}

// Types "café ☃" and Enter as a keyboard with those keys does: each key brings its text.
void typeAccentedLine(Form1& window) {
    // The two odd characters are chosen to tell the character sets apart: é exists in both
    // Windows-1252 (one byte, E9) and UTF-8 (two, C3 A9), while the snowman exists in UTF-8 alone
    // and goes out as "?" in Windows-1252.
    for (const QString& key : {u"c"_s, u"a"_s, u"f"_s, u"\u00e9"_s, u" "_s, u"\u2603"_s}) {
        // The text of the event carries the character, so the key code can stay unknown. A key
        // click by code could not produce the snowman.
        QTest::sendKeyEvent(QTest::Press, window.Text1, Qt::Key_unknown, key, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window.Text1, Qt::Key_unknown, key, Qt::NoModifier);
    }
    QTest::keyClick(window.Text1, Qt::Key_Return);
}

// Dials the server with a short guard time (100 ms) and initializes the session over the call;
// `setUp` may set more of the modem.
void dialAndInitialize(WindowSession& s, LocalServer& server, const QString& setUp = u"ATS12=5"_s) {
    // A check that fails in here records the failure and returns from this helper, not from the
    // test that called it.
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    typeLine(w, setUp);
    // The modem echoes the line and then answers, so the whole tail is awaited: with the default
    // set-up that is "ATS12=5", an empty line and "OK". Dialing earlier would mix the number into
    // a command still being handled.
    QTRY_VERIFY(s.shownText().endsWith(setUp + u"\n\nOK\n"_s));
    typeLine(w, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    QCOMPARE(w.Label6->text(), u"Status: On Line"_s);
    // F3 initializes the session. Reading its bytes here also takes them out of the server's
    // received data, so that the next check in a test starts with the test's own command.
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
    QVERIFY(w.session().SessionReady());
}

// "+++" after the guard time: the modem takes commands, the call stays up.
void escapeToCommands(WindowSession& s) {
    // Register S12 counts fiftieths of a second, so S12=5 means 5 x 20 ms = 100 ms of silence
    // before "+++" counts as an escape. Waiting 150 ms clears that, provided that the call was set
    // up with S12=5 as in dialAndInitialize; with a longer guard time the plus signs would be
    // ordinary text for the server.
    QTest::qWait(150);
    typeLine(*s.window, u"+++"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\n\nOK\n"_s));
}

// Opens a session log with the log dialog's first offer; returns its path.
QString openLog(Form1& w) {
    QTest::mouseClick(w.Command13[3], Qt::LeftButton);
    // QTRY_VERIFY leaves its function with a bare return, which does not compile in a function
    // that returns a QString. The lambda gives it a void function to return from.
    [&] { QTRY_VERIFY(w.findChild<FileForm*>()); }();
    QTest::mouseClick(w.findChild<FileForm*>()->Command1, Qt::LeftButton);
    [&] { QTRY_VERIFY(w.session().log().Logging()); }();
    // Taken while the log is open, so that a test can still read the file after the end of the
    // call has closed it.
    return w.logFile().fileName();
}

// The lag label with nothing owed and nothing measured: the caption without a number of seconds.
const QString LagAtRest = u" Current Lag:"_s;

bool lagIsGrey(const Form1& w) {
    return w.Label7->palette().color(QPalette::Window) == lightGrey();
}

// F2, then OK on the first stored character.
void connectAsAlice(Form1& w) {
    // The window has to be active first, because the key goes to whatever widget the application
    // has focused.
    activate(&w);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    // The form deletes itself after OK, and a QPointer turns null at that moment. That makes the
    // last wait below possible; a plain pointer would dangle.
    QPointer<Form5> form;
    QTRY_VERIFY((form = w.findChild<Form5*>()) && form->isVisible());
    // Waits for the stored password to be filled in, as pressing the button earlier would test an
    // empty form.
    QTRY_COMPARE(form->Combo2->text(), u"Hunter2Sekrit"_s);
    click(form->Command1);
    QTRY_VERIFY(!form);
}

// Gives null for a hidden box as well as for a missing one, so it can be polled while a box opens,
// and a box already dismissed but not yet deleted does not count.
QMessageBox* certificateBox(const Form1& window) {
    auto* box = window.findChild<QMessageBox*>(u"CertificateBox"_s);
    return box && box->isVisible() ? box : nullptr;
}

// The label of `box` that holds its text.
QLabel* textLabel(const QMessageBox& box) {
    // A message box holds more than one label, such as the one for its icon, so the right one is
    // recognized by showing exactly the box's text. Null if there is none.
    const auto labels = box.findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->isVisible() && label->text() == box.text()) {
            return label;
        }
    }
    return nullptr;
}

// Stands between the program and a TLS server and lets only the first `allowed` bytes of the
// server's side of the handshake through; then it falls silent, or hangs up.
class HandshakeCutter : public QObject {
public:
    HandshakeCutter(quint16 serverPort, qint64 allowed, bool hangUp)
        : serverPort_(serverPort), allowed_(allowed), hangUp_(hangUp) {
        // No port is given, so the system picks a free one; address() reports it for the phonebook
        // entry.
        listener_.listen(QHostAddress::LocalHost);
        connect(&listener_, &QTcpServer::newConnection, this, &HandshakeCutter::relay);
    }

    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(listener_.serverPort()); }
    // Bytes of the server's handshake that reached the program.
    qint64 passed() const { return passed_; }
    // Becomes true as soon as the allowance is used up, and stays true because passed_ does not
    // shrink.
    bool cut() const { return passed_ >= allowed_; }

private:
    // Joins the program's connection to a new one to the real server. The members hold one pair of
    // sockets, which fits the single call each test row makes.
    void relay() {
        client_ = listener_.nextPendingConnection();
        server_ = new QTcpSocket(this);
        server_->connectToHost(QHostAddress::LocalHost, serverPort_);
        // The program's side is passed on whole, before and after the cut; the limit concerns the
        // server's side alone.
        connect(client_, &QTcpSocket::readyRead, this,
                [this] { server_->write(client_->readAll()); });
        connect(server_, &QTcpSocket::readyRead, this, [this] {
            // Reads no more than what is left of the allowance. With 40 allowed and pieces of 30
            // and 50 bytes arriving, the first read takes 30 and the second 10; after that each
            // read asks for 0 bytes and the rest stays unread in the socket.
            const QByteArray bytes = server_->read(std::max<qint64>(0, allowed_ - passed_));
            passed_ += client_->write(bytes);
            // disconnectFromHost first sends what is still waiting to be written, so the program
            // gets the full allowance before it sees the hang-up. Without hangUp_ the connection
            // stays open and simply goes quiet.
            if (cut() && hangUp_) {
                client_->disconnectFromHost();
            }
        });
    }

    QTcpServer listener_;
    QTcpSocket* client_ = nullptr;
    QTcpSocket* server_ = nullptr;
    quint16 serverPort_;
    qint64 allowed_;
    bool hangUp_;
    qint64 passed_ = 0;
};

}  // namespace

// Takes the links the program asks the desktop to open.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    // While an object of this class lives, https links go to open() instead of the desktop's
    // browser. The handler is found by its name, so open() has to remain a slot taking a QUrl.
    OpenedLinks() { QDesktopServices::setUrlHandler(u"https"_s, this, "open"); }
    // Takes the registration back, as Qt would otherwise keep calling an object that is gone.
    ~OpenedLinks() override { QDesktopServices::unsetUrlHandler(u"https"_s); }
    QList<QUrl> links;

public slots:
    void open(const QUrl& link) { links << link; }
};

// Qt Test runs each private slot as a test, apart from init() and the slots ending in _data, which
// supply the rows for the test of the same name. Every test and every row builds its own server or
// line and its own window, so nothing carries over between them and they can run alone.
class TestModemSession : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and before each of its rows, so that an unexpected warning fails the
    // one that caused it.
    void init() { failOnUnexpectedWarnings(); }
    void playsAMuckThroughTheBuiltInModem();
    void certificateIsAskedAboutInAMessageBox();
    void certificateNamesAreShownAsPlainText_data();
    void certificateNamesAreShownAsPlainText();
    void badDialsAreAnsweredAndTheWindowStaysResponsive();
    void handshakeCutShortIsSurvived_data();
    void handshakeCutShortIsSurvived();
    void serverVanishingMidFloodIsSurvived_data();
    void serverVanishingMidFloodIsSurvived();
    void lagMeterCountsOnlyServerCommands();
    void unmarkedServerIsTimedByTimingMarks();
    void rawCallToAnUnmarkedServerIsNotMeasured();
    void callEndEndsTheSession_data();
    void callEndEndsTheSession();
    void connectLineWaitsForACall_data();
    void connectLineWaitsForACall();
    void serialLineWithoutCarrierDetectKeepsItsWays();
    void typedTextGoesOutInTheServersCharacterSet_data();
    void typedTextGoesOutInTheServersCharacterSet();
    void serialLineSpeaksWindows1252UntilTheServerShowsUtf8_data();
    void serialLineSpeaksWindows1252UntilTheServerShowsUtf8();
    void colourIsForgottenWhenTheCallEnds();
};

// One full visit in order: open the port, dial, log in, initialize, enter a room, quit, dial
// again, exit. Each stage relies on the state the one before left behind, so stages cannot be
// moved about freely.
void TestModemSession::playsAMuckThroughTheBuiltInModem() {
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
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
    // Telnet commands are woven into the greeting: DO for option 18 hex (terminal type), WILL for
    // option 1 (echo) and a go-ahead (FF F9) after the prompt. None of them may show up in the
    // text.
    server.send("\xff\xfd\x18\xff\xfb\x01Welcome to TestMUCK\r\nlogin: \xff\xf9");
    QTRY_VERIFY(
        s.shownText().endsWith(u"ATDT 555-1234\n\nCONNECT 9600\nWelcome to TestMUCK\nlogin: "_s));
    // The program turns down the terminal type with WONT and accepts the server's echo with DO.
    // The go-ahead gets no answer.
    QCOMPARE(server.receive(6), "\xff\xfc\x18\xff\xfd\x01");

    typeLine(w, u"connect guest guest"_s);
    QCOMPARE(server.receive(21), "connect guest guest\r\n");
    server.send("\r\nHello, guest.\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"\nlogin: \nHello, guest.\n"_s));
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
    QVERIFY(w.session().SessionReady());

    // The room line is used up for the title, which takes the name without "#1234", and the on and
    // off marks around the reply are hidden. Of the four lines only the fountain reaches the
    // output.
    server.send("[on]\r\n[vyrt] #1234 Town Square\r\nA fountain splashes.\r\n[off]\r\n");
    QTRY_COMPARE(w.windowTitle(), u"Tavolin 0.9.2 - Town Square"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\nHello, guest.\nA fountain splashes.\n"_s));
    QVERIFY(!s.shownText().contains(u"[on]"_s));

    // QUIT: the server says goodbye and hangs up; the line stays open.
    QTest::mouseClick(w.Command13[8], Qt::LeftButton);
    QCOMPARE(server.receive(QuitOnTheNetwork.size()), QuitOnTheNetwork);
    server.send("Goodbye.\r\n");
    // Hanging up straight after sending checks the order as well: the farewell has to be shown
    // before the modem reports the lost carrier.
    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nGoodbye.\n\nNO CARRIER\n"_s));
    // Losing the call ends the session but not the port, which is why the same window can dial
    // again below.
    QCOMPARE(w.session().sessionState(), SessionState::PortOpen);
    QVERIFY(w.GameInit->isEnabled());
    QCOMPARE(w.Label6->text(), u"Status: No Carrier"_s);

    // Dialing again works; Exit hangs up.
    QVERIFY(focusInputLine(w));
    typeLine(w, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    // Exit during a call has to close the connection too; the server sees that from its side.
    w.FileExit->trigger();
    QVERIFY(server.waitUntilHungUp());
}

// Dials the same TLS server twice. The refusal on the first call must leave nothing behind that
// would decide the second, so the box has to appear again.
void TestModemSession::certificateIsAskedAboutInAMessageBox() {
    if (!QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    CertificateMaker maker;
    // The certificate names the right address but is signed by itself, so no authority vouches for
    // it and the player has to be asked.
    const Credentials credentials = maker.selfSigned(u"localhost"_s, u"IP:127.0.0.1"_s);
    QVERIFY(!credentials.certificate.isNull());
    LocalServer server(credentials.certificate, credentials.key);
    WindowSession s("modem", phonebook("5550001", "tls:" + server.address()));
    Form1& w = *s.window;
    QVERIFY(openModem(s));

    // Declined with Escape.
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
    // The remembered entry is keyed by host and port, so another port on the same host is another
    // server. Only the start of the value is compared, up to the kind of fingerprint.
    const QByteArray entry =
        "[Certificates]\r\n127.0.0.1:" + QByteArray::number(server.port()) + "=sha256:";
    QVERIFY(settings.readAll().contains(entry));
}

void TestModemSession::certificateNamesAreShownAsPlainText_data() {
    QTest::addColumn<QString>("subjectAltName");
    for (const HostileCertificateNames& names : hostileCertificateNames()) {
        QTest::newRow(names.row) << names.subjectAltName;
    }
}

// Each row puts text of the server's choosing into the certificate's alternative names. The box
// has to show it as text and nothing more, with the true fingerprint still readable.
void TestModemSession::certificateNamesAreShownAsPlainText() {
    QFETCH(QString, subjectAltName);
    if (!QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    CertificateMaker maker;
    const Credentials hostile = maker.selfSigned(u"hostile"_s, subjectAltName);
    QVERIFY(!hostile.certificate.isNull());
    LocalServer server(hostile.certificate, hostile.key);
    WindowSession s("modem", phonebook("5550004", "tls:" + server.address()));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    typeLine(w, u"ATDT 5550004"_s);
    QTRY_VERIFY(visibleBox());
    QMessageBox* box = visibleBox();
    QLabel* label = textLabel(*box);
    QVERIFY(label);

    // With automatic format detection, a name holding tags could turn the label into rich text
    // with links and a layout of its own.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(!(label->textInteractionFlags() &
              (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard)));
    // What the player reads (a screen reader too): the real fingerprint under its heading.
    const QString fingerprint = QString::fromLatin1(
        hostile.certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    // The accessible name is what a screen reader speaks. Checking it covers players who do not
    // see the box.
    const QString read = QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    // The heading has to follow an empty line and the fingerprint has to be followed by one, in
    // upper-case hex pairs joined by colons (bytes 0A and FF read "0A:FF"). On failure the first
    // 1000 characters are printed, as a long name could flood the report.
    QVERIFY2(read.contains(u"\n\nSHA-256 fingerprint:\n"_s + fingerprint + u"\n\n"_s),
             qPrintable(read.left(1000)));
    // The whole box fits on the screen, its buttons too.
    const QRect screen = box->screen()->availableGeometry();
    // Long names must not push the buttons off the screen, where the player could no longer
    // answer.
    QVERIFY(box->frameGeometry().width() <= screen.width());
    QVERIFY(box->frameGeometry().height() <= screen.height());
    QVERIFY(box->button(QMessageBox::Yes)->isVisible());
    QVERIFY(box->button(QMessageBox::No)->isVisible());

    // Clicked anywhere on its text, nothing is opened.
    OpenedLinks opened;
    // Clicks a grid 8 pixels wide and 4 high, fine enough that a link the size of a word of text
    // would be hit at least once.
    for (int y = 2; y < label->height(); y += 4) {
        for (int x = 2; x < label->width(); x += 8) {
            QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(x, y));
        }
    }
    QCOMPARE(opened.links, QList<QUrl>());

    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
}

// Goes through the ways a dial or a command can fail, in one window, and ends with a plain "AT".
// The modem has to come out of each failure ready for the next line.
void TestModemSession::badDialsAreAnsweredAndTheWindowStaysResponsive() {
    LocalServer silent;  // takes the call and never begins TLS
    WindowSession s("modem", phonebook("5550002", "tls:" + silent.address()));
    Form1& w = *s.window;
    QVERIFY(openModem(s));

    typeLine(w, u"AT!@#"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"AT!@#\n\nERROR\n"_s));
    // Pasted rather than typed, since 10,002 key events would be slow. The check looks at the tail
    // alone, because the echoed line is too long to compare usefully.
    QApplication::clipboard()->setText(u"AT"_s + QString(10'000, u'E'));
    QTest::keyClick(w.Text1, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w.Text1, Qt::Key_Return);
    QTRY_VERIFY(s.shownText().endsWith(u"EEEE\n\nERROR\n"_s));
    // This number has no phonebook entry, so the answer is ERROR. The name in the next dial is
    // well formed but cannot be reached, which gives NO CARRIER instead.
    typeLine(w, u"ATDT 555-9999"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"ATDT 555-9999\n\nERROR\n"_s));
    // Names under .invalid are reserved and do not resolve. The long timeout leaves room for a
    // slow name lookup.
    typeLine(w, u"ATDT no-such-host.invalid:4201"_s);
    QTRY_VERIFY_WITH_TIMEOUT(s.shownText().endsWith(u"\nNO CARRIER\n"_s), 60'000);

    // A call that hangs in the middle of its TLS handshake: typing still works, and ends it.
    typeLine(w, u"ATDT 5550002"_s);
    QVERIFY(silent.waitForClient());
    // The text ends right after the dial command, with no result yet: the modem is still waiting
    // for the handshake when the next key comes.
    QTRY_VERIFY(s.shownText().endsWith(u"ATDT 5550002\n"_s));
    // Any typing while the modem is still connecting gives up the call, as on a real modem. The
    // server has to see the hang-up as well, and the "x" must not end up in the next command.
    typeLine(w, u"x"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"ATDT 5550002\n\nNO CARRIER\n"_s));
    QVERIFY(silent.waitUntilHungUp());
    typeLine(w, u"AT"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"AT\n\nOK\n"_s));
}

// The two ways a peer can fail have different answers: silence runs into the modem's own time
// limit and gives NO ANSWER, a closed connection gives NO CARRIER.
void TestModemSession::handshakeCutShortIsSurvived_data() {
    QTest::addColumn<bool>("hangUp");  // else the peer just stops
    QTest::addColumn<QString>("result");
    QTest::newRow("peer stops") << false << u"NO ANSWER"_s;
    QTest::newRow("peer hangs up") << true << u"NO CARRIER"_s;
}

// The handshake breaks off before the certificate arrives. The call has to end with exactly one
// result, no question to the player and a modem that still takes commands.
void TestModemSession::handshakeCutShortIsSurvived() {
    QFETCH(bool, hangUp);
    QFETCH(QString, result);
    if (!QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    CertificateMaker maker;
    // A sound certificate for this address, so that the cut is the one thing wrong with the call.
    const Credentials credentials = maker.selfSigned(u"localhost"_s, u"IP:127.0.0.1"_s);
    QVERIFY(!credentials.certificate.isNull());
    LocalServer server(credentials.certificate, credentials.key);
    // Into the server's first message, before its certificate.
    HandshakeCutter cutter(server.port(), 40, hangUp);
    WindowSession s("modem", phonebook("5550003", "tls:" + cutter.address()));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    // Register S7 is the number of seconds the modem waits for a connection. One second keeps the
    // silent row short; the 20 seconds allowed below are only slack.
    typeLine(w, u"ATS7=1"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"ATS7=1\n\nOK\n"_s));

    typeLine(w, u"ATDT 5550003"_s);
    QTRY_VERIFY(cutter.cut());
    QTRY_VERIFY_WITH_TIMEOUT(s.shownText().endsWith(u"\n"_s + result + u"\n"_s), 20'000);
    QCOMPARE(s.shownText().count(result), 1);
    // The certificate was not received, so there is nothing to ask about, and a failed handshake
    // is reported in the modem's words rather than in a box.
    QVERIFY(!certificateBox(w));
    QVERIFY(!s.messageBox());
    // The earlier text is still there from its first line, so the failure did not clear or replace
    // the output.
    QVERIFY(s.shownText().startsWith(u"AT&FE1M1Q0V1X1S11=60\n\nOK\nATS7=1\n"_s));
    typeLine(w, u"AT"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"AT\n\nOK\n"_s));
    // Counted again after another command, because a late second report of the same failure would
    // show up by now.
    QCOMPARE(s.shownText().count(result), 1);
}

void TestModemSession::serverVanishingMidFloodIsSurvived_data() {
    QTest::addColumn<bool>("crash");  // else the server hangs up once it has sent everything
    QTest::newRow("server hangs up after the flood") << false;
    QTest::newRow("server crashes in the middle of it") << true;
}

// Sends far more than the window can show at once and then loses the server. The screen may drop
// old rows, but the log has to keep each line that came, and the end of the call has to come after
// them all.
void TestModemSession::serverVanishingMidFloodIsSurvived() {
    QFETCH(bool, crash);
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    typeLine(w, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
    QTest::mouseClick(w.Command13[3], Qt::LeftButton);
    QTRY_VERIFY(w.findChild<FileForm*>());
    QTest::mouseClick(w.findChild<FileForm*>()->Command1, Qt::LeftButton);
    QTRY_VERIFY(w.session().log().Logging());
    const QString log = w.logFile().fileName();

    QByteArray flood;
    const int lines = 200'000;
    for (int i = 0; i < lines; ++i) {
        flood += "line " + QByteArray::number(i) + "\r\n";
    }
    server.send(flood);
    if (crash) {
        // Gone while most of the flood is still on its way.
        QTRY_VERIFY(server.bytesToWrite() < flood.size() / 2);
        // At least half of the flood has left the server's buffer by now, so the break falls in
        // the middle of it and not before the first line.
        server.cutOff();
    } else {
        server.hangUp();
    }
    // The carrier's loss has to wait until the whole backlog has been shown, hence the long
    // timeout.
    QTRY_VERIFY_WITH_TIMEOUT(s.shownText().endsWith(u"\nNO CARRIER\n"_s), 60'000);
    QCOMPARE(s.shownText().count(u"NO CARRIER"_s), 1);
    QVERIFY(!s.messageBox());
    // The call's end ended the session, and closed the log after the last line.
    QCOMPARE(w.session().sessionState(), SessionState::PortOpen);
    QVERIFY(!w.session().log().Logging());
    QVERIFY(w.outputModel().screenRows() <= OutputModel::MaxOutputRows);

    // Every line that came is in the log, in order, up to the carrier's loss.
    QFile logged(log);
    QVERIFY(logged.open(QIODevice::ReadOnly));
    const QByteArray kept = logged.readAll();
    QVERIFY(kept.endsWith("\r\nNO CARRIER\r\n"));
    // Removes the modem's message, 14 bytes with its line ends, and leaves what the server sent.
    const QByteArray floodKept = kept.chopped(QByteArray("\r\nNO CARRIER\r\n").size());
    if (crash) {
        QVERIFY(flood.startsWith(floodKept.first(floodKept.lastIndexOf("\r\n") + 2)));
    } else {
        QCOMPARE(floodKept, flood);
    }

    // Still answering: the modem takes commands again.
    typeLine(w, u"AT"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"AT\n\nOK\n"_s));
}

// The meter counts what the server still owes. Lines typed while the modem is in command mode are
// answered by the modem, so they must neither raise the count nor reach the server.
void TestModemSession::lagMeterCountsOnlyServerCommands() {
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
    Form1& w = *s.window;
    dialAndInitialize(s, server);

    typeLine(w, u"look"_s);
    QCOMPARE(server.receive(6), "look\r\n");
    QCOMPARE(w.session().PendingReplies(), 1);
    // The on and off marks enclose one reply, and the closing one settles the command.
    server.send("[on]\r\nYou see nothing special.\r\n[off]\r\n");
    QTRY_COMPARE(w.session().PendingReplies(), 0);

    // The escape, a command and the return on line are the modem's, and owe no answer.
    escapeToCommands(s);
    QCOMPARE(w.session().PendingReplies(), 0);
    typeLine(w, u"AT"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\nAT\n\nOK\n"_s));
    QCOMPARE(w.session().PendingReplies(), 0);
    typeLine(w, u"ATO"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\nATO\n\nCONNECT 9600\n"_s));
    QCOMPARE(w.session().PendingReplies(), 0);
    // With nothing owed, 45 ticks must leave the label at rest; had "ATO" been counted it would
    // show 45 seconds by now.
    tick(w, 45);
    QCOMPARE(w.Label7->text(), LagAtRest);
    QVERIFY(lagIsGrey(w));
    QCOMPARE(server.takeReceived(), QByteArray());

    // Back on line, a command counts again.
    typeLine(w, u"look"_s);
    QCOMPARE(server.receive(6), "look\r\n");
    QCOMPARE(w.session().PendingReplies(), 1);
    // The count starts from the new command: two ticks, two seconds, with nothing left over from
    // the 45 before.
    tick(w, 2);
    QCOMPARE(w.Label7->text(), u" Current Lag: 2 secs"_s);
    server.send("[on]\r\nYou see nothing special.\r\n[off]\r\n");
    QTRY_COMPARE(w.session().PendingReplies(), 0);
}

// The server here does not know the reply markers, so the program times it with a telnet timing
// mark after each command. The test follows the marks through single commands, several at once,
// stray answers, a cleared meter, the modem's command mode and a lost call.
void TestModemSession::unmarkedServerIsTimedByTimingMarks() {
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
    Form1& w = *s.window;
    w.Timer1.stop();  // the test ticks by hand
    const auto setUpUnmarked = [&] {
        dialAndInitialize(s, server);
        // The first answer is shown and the two "Huh?" lines are not: they answer lines the
        // program sent on its own, and tell it that the markers are unsupported.
        server.send(UnmarkedSetUpAnswers);
        QTRY_COMPARE(w.Label6->text(), u"Status: Replies not marked"_s);
        QCOMPARE(w.Label7->text(), LagAtRest);
        QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\nProperty set.\n"_s));
    };
    setUpUnmarked();
    QString shown = s.shownText();
    // Compares the whole output, not just its tail, so a stray mark byte or an extra line fails at
    // once. The expected text grows with each call; each line the window shows has to pass through
    // here in order.
    const auto showsNext = [&](const QString& line) {
        shown += line + u'\n';
        return runUntil([&] { return s.shownText() == shown; });
    };

    // A mark goes out right after the command; its answer, withheld a while, is the reply.
    typeLine(w, u"look"_s);
    // Six bytes of command and three of mark. The mark goes behind the command, so that its answer
    // can come no sooner than the server has read the command.
    QCOMPARE(server.receive(9), "look\r\n" + DoTimingMark);
    QCOMPARE(w.session().PendingReplies(), 1);
    tick(w, 31);
    QCOMPARE(w.Label7->caption(), u" Current Lag: 31 secs"_s);
    // From 30 seconds on the label also says so in words, for players who cannot see its colour.
    QCOMPARE(w.Label7->accessibleDescription(), u"waiting 30 seconds or more"_s);
    // A refusal is as good as a consent: WONT shows just as well that the server got past the
    // command. Later rounds use WILL.
    server.send(WontTimingMark + "You see nothing special.\r\n");
    QVERIFY(showsNext(u"You see nothing special."_s));
    QCOMPARE(w.session().PendingReplies(), 0);
    QVERIFY(lagIsGrey(w));
    tick(w, 3);
    // With the reply in, the label keeps the last measured time, and further ticks do not add to
    // it.
    QCOMPARE(w.Label7->caption(), u" Current Lag: 31 secs"_s);

    // One mark per command, from the direction pad and the player list too, answered in order;
    // answers no mark asked for count for nothing and are not answered back.
    w.Command13[2]->click();
    w.Command1[0]->click();
    // "north" with its line end is 7 bytes and the mark 3, 10 in all. Buttons take the same way
    // out as typed lines.
    QCOMPARE(server.receive(10), "north\r\n" + DoTimingMark);
    w.Command13[0]->click();
    QCOMPARE(server.receive(8), "who\r\n" + DoTimingMark);
    QCOMPARE(w.session().PendingReplies(), 2);
    // Answers settle commands in the order they were sent, so this one is for "north" and leaves
    // one owed for "who".
    server.send(WillTimingMark + "You go north.\r\n");
    QVERIFY(showsNext(u"You go north."_s));
    QCOMPARE(w.session().PendingReplies(), 1);
    // One mark is still out, so the first of these three answers settles it and the other two are
    // dropped. The count stays at 0 and does not go below.
    server.send(WontTimingMark + WontTimingMark + WillTimingMark +
                "The players awake here are Tester.\r\nTown Square\r\n");
    // The line of player names is missing from the expected text, since the player list takes it.
    // The room name after it shows again, which proves the list had ended.
    QVERIFY(showsNext(u"Town Square"_s));
    QCOMPARE(w.session().WhoMode(), WhoMode::None);
    QCOMPARE(w.session().PendingReplies(), 0);
    typeLine(w, u"jump"_s);
    QCOMPARE(server.receive(9), "jump\r\n" + DoTimingMark);
    // The two spare answers were not saved up either, as "jump" would then be settled before its
    // reply came.
    QCOMPARE(w.session().PendingReplies(), 1);
    tick(w, 2);
    QCOMPARE(w.Label7->text(), u" Current Lag: 2 secs"_s);

    // The meter let go of with a click: the answer still out belongs to no later command.
    QTest::mouseClick(w.Label7, Qt::LeftButton);
    // The click clears what is owed, but the mark for "jump" is still on its way. The program has
    // to remember it: the next answer is for "jump" and leaves "sit" owed, and the one after that
    // settles "sit".
    QCOMPARE(w.session().PendingReplies(), 0);
    typeLine(w, u"sit"_s);
    QCOMPARE(server.receive(8), "sit\r\n" + DoTimingMark);
    server.send(WontTimingMark + "You jump.\r\n");
    QVERIFY(showsNext(u"You jump."_s));
    QCOMPARE(w.session().PendingReplies(), 1);
    server.send(WontTimingMark + "You sit.\r\n");
    QVERIFY(showsNext(u"You sit."_s));
    QCOMPARE(w.session().PendingReplies(), 0);
    // No answer to a mark was itself answered, which could otherwise set off an endless exchange.
    QCOMPARE(server.takeReceived(), QByteArray());

    // The modem's own commands, while the call waits, ask the server for nothing.
    escapeToCommands(s);
    typeLine(w, u"AT"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\nAT\n\nOK\n"_s));
    typeLine(w, u"ATO"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\nATO\n\nCONNECT 9600\n"_s));
    QCOMPARE(w.session().PendingReplies(), 0);
    QCOMPARE(server.takeReceived(), QByteArray());

    // The call ends with a mark out; the next call owes nothing from it.
    typeLine(w, u"look"_s);
    QCOMPARE(server.receive(9), "look\r\n" + DoTimingMark);
    server.hangUp();
    QTRY_COMPARE(w.session().sessionState(), SessionState::PortOpen);
    // The mark that was out is forgotten with the call. If it were kept, the first answer of the
    // next call would be spent on it and "look" below would stay owed.
    QCOMPARE(w.session().PendingReplies(), 0);
    QVERIFY(focusInputLine(w));
    typeLine(w, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
    server.send(UnmarkedSetUpAnswers);
    QTRY_COMPARE(w.Label6->text(), u"Status: Replies not marked"_s);
    QCOMPARE(w.Label7->text(), LagAtRest);
    typeLine(w, u"look"_s);
    QCOMPARE(server.receive(9), "look\r\n" + DoTimingMark);
    QCOMPARE(w.session().PendingReplies(), 1);
    server.send(WontTimingMark);
    QTRY_COMPARE(w.session().PendingReplies(), 0);
}

// NET0 switches the telnet handling off for the call, so no marks can be sent, and the server
// offers no markers either. With no way to measure, the label has to say so instead of counting
// towards a reply it cannot recognize.
void TestModemSession::rawCallToAnUnmarkedServerIsNotMeasured() {
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
    Form1& w = *s.window;
    w.Timer1.stop();
    // Both settings go in one command line and get one OK, which is what the helper waits for.
    dialAndInitialize(s, server, u"ATS12=5NET0"_s);
    server.send(UnmarkedSetUpAnswers);
    QTRY_COMPARE(w.Label6->text(), u"Status: Replies not marked"_s);
    QCOMPARE(w.Label7->text(), u" Lag: not measured"_s);
    typeLine(w, u"look"_s);
    // The command goes out bare, without the three bytes of a mark.
    QCOMPARE(server.receive(6), "look\r\n");
    QCOMPARE(w.session().PendingReplies(), 0);
    // Long enough for a running meter to have passed the 30 seconds at which the label changes.
    tick(w, 65);
    QCOMPARE(w.Label7->text(), u" Lag: not measured"_s);
    QVERIFY(lagIsGrey(w));
    QCOMPARE(server.takeReceived(), QByteArray());
}

// The last column differs because a hang-up by command is answered with OK, while NO CARRIER
// reports a call that was lost.
void TestModemSession::callEndEndsTheSession_data() {
    QTest::addColumn<bool>("byServer");    // else the player hangs up with "+++" and "ATH"
    QTest::addColumn<bool>("clickMeter");  // the lag label clicked while the reply is owed
    QTest::addColumn<bool>("paused");      // the output box has the focus as the call ends
    QTest::addColumn<QString>("lastShown");
    const QString byeNoCarrier = u"\nGoodbye.\n\nNO CARRIER\n"_s;
    QTest::newRow("the server hangs up") << true << false << false << byeNoCarrier;
    QTest::newRow("the meter clicked, then the server hangs up")
        << true << true << false << byeNoCarrier;
    QTest::newRow("the server hangs up while the output is paused")
        << true << false << true << byeNoCarrier;
    QTest::newRow("ATH") << false << false << false << u"\nATH\n\nOK\n"_s;
    QTest::newRow("the meter clicked, then ATH") << false << true << false << u"\nATH\n\nOK\n"_s;
}

// Whoever ends the call, and whatever state the meter or the output is in, the window has to end
// up the same: no session, a plain title, a closed log, a resting meter and a port ready to dial.
void TestModemSession::callEndEndsTheSession() {
    QFETCH(bool, byServer);
    QFETCH(bool, clickMeter);
    QFETCH(bool, paused);
    QFETCH(QString, lastShown);
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
    Form1& w = *s.window;
    dialAndInitialize(s, server);
    const QString log = openLog(w);
    QVERIFY(focusInputLine(w));

    typeLine(w, u"look"_s);
    QCOMPARE(server.receive(6), "look\r\n");
    tick(w, 15);
    QCOMPARE(w.Label7->caption(), u" Current Lag: 15 secs"_s);
    if (clickMeter) {
        // Letting go of the meter drops the reply owed but leaves the last figure standing, so the
        // end of the call has to clear the caption even with nothing owed.
        QTest::mouseClick(w.Label7, Qt::LeftButton);
        QCOMPARE(w.session().PendingReplies(), 0);
        QCOMPARE(w.Label7->caption(), u" Current Lag: 15 secs"_s);
    }
    if (byServer) {
        if (paused) {
            // Focus in the output box pauses the output, so the farewell and the hang-up arrive
            // while the text is held.
            QTest::mouseClick(w.Text2->viewport(), Qt::LeftButton);
            QTRY_VERIFY(w.session().OutputPaused());
        }
        server.send("Goodbye.\r\n");
        server.hangUp();
        if (paused) {
            // Nothing is owed at once; the session ends once the held text has been read.
            QTRY_COMPARE(w.Label7->text(), LagAtRest);
            QCOMPARE(w.session().PendingReplies(), 0);
            // The session lives on while the text is held. Ending it sooner would close the log
            // before the farewell had reached it.
            QCOMPARE(w.session().sessionState(), SessionState::SessionReady);
            QCOMPARE(w.Label6->text(), u"Status: *** Output Paused ***"_s);
            QVERIFY(!s.shownText().contains(u"Goodbye."_s));
            // Going back to the input line releases the held text, and the end of the session
            // follows behind it.
            QTest::mouseClick(w.Text1, Qt::LeftButton);
            QTRY_VERIFY(!w.session().OutputPaused());
        }
    } else {
        escapeToCommands(s);
        // The call is still up after the escape; it is this command that drops it, as the server
        // confirms.
        typeLine(w, u"ATH"_s);
        QVERIFY(server.waitUntilHungUp());
    }
    QTRY_VERIFY(s.shownText().endsWith(lastShown));

    // The session ended as after QUIT; the line is open for the next call.
    QTRY_COMPARE(w.session().sessionState(), SessionState::PortOpen);
    QCOMPARE(w.Label6->text(), u"Status: No Carrier"_s);
    QCOMPARE(w.session().PendingReplies(), 0);
    QCOMPARE(w.session().LagSeconds(), 0);
    QCOMPARE(w.Label7->text(), LagAtRest);
    QVERIFY(lagIsGrey(w));
    QVERIFY(w.GameInit->isEnabled());
    QVERIFY(!w.Command13[8]->isEnabled());
    QVERIFY(!w.Frame1->isVisible());
    QCOMPARE(w.windowTitle(), u"Tavolin 0.9.2"_s);
    QVERIFY(!w.session().log().Logging());
    // Further ticks must not start the meter again from a reply the old call owed.
    tick(w, 3);
    QCOMPARE(w.Label7->text(), LagAtRest);

    // The log kept what the server said, and none of what the program typed to the modem.
    const QByteArray logged = readFile(log);
    // The farewell and the modem's message both come before the log is closed, so they are its
    // last lines.
    if (byServer) {
        QVERIFY(logged.endsWith("Goodbye.\r\n\r\nNO CARRIER\r\n"));
    } else {
        QVERIFY(!logged.contains("ATH"));
        QVERIFY(!logged.contains("+++"));
    }

    // The next call.
    QVERIFY(focusInputLine(w));
    // Dialing once more shows that nothing of the ended session gets in the way, neither a wrong
    // status nor a leftover reply.
    typeLine(w, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    QTRY_COMPARE(w.Label6->text(), u"Status: On Line"_s);
    QCOMPARE(w.Label7->text(), LagAtRest);
    QCOMPARE(w.session().PendingReplies(), 0);
}

void TestModemSession::connectLineWaitsForACall_data() {
    QTest::addColumn<bool>("callUp");  // escaped to commands during the call, else after it
    QTest::newRow("after NO CARRIER") << false;
    QTest::newRow("in command mode during a call") << true;
}

// A connect line holds a password. With the modem in command mode it would be taken as a modem
// command and echoed on the screen, so it has to be held back with a message until a call is on
// line.
void TestModemSession::connectLineWaitsForACall() {
    QFETCH(bool, callUp);
    QTemporaryDir config;
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
    Form1& w = *s.window;
    dialAndInitialize(s, server);
    const QString log = openLog(w);
    QVERIFY(focusInputLine(w));
    if (callUp) {
        escapeToCommands(s);
        typeLine(w, u"AT"_s);
        QTRY_VERIFY(s.shownText().endsWith(u"\nAT\n\nOK\n"_s));
    } else {
        server.hangUp();
        QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    }
    storeAlice(w, config);

    connectAsAlice(w);
    const QString told = answer(QMessageBox::Ok);
    QVERIFY2(told.contains(u"not sent"_s), qPrintable(told));
    // Gives an echo or a late transmission time to turn up before the checks that nothing did.
    runEventLoopFor(200);
    QVERIFY(!s.shownText().contains(u"Hunter2"_s));
    QVERIFY(!s.shownText().contains(u"connect Alice"_s));
    QCOMPARE(server.takeReceived(), QByteArray());

    // The call back: now it goes to the server, and only there.
    QVERIFY(focusInputLine(w));
    if (callUp) {
        // The call was never dropped, so going back on line is enough; the other row has to dial
        // anew.
        typeLine(w, u"ATO"_s);
    } else {
        typeLine(w, u"ATDT 555-1234"_s);
        QVERIFY(server.waitForClient());
    }
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    connectAsAlice(w);
    QCOMPARE(server.receive(28), "connect Alice Hunter2Sekrit\r\n");
    QVERIFY(!visibleBox());
    server.send("Welcome, Alice.\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"\nWelcome, Alice.\n"_s));
    QVERIFY(!s.shownText().contains(u"Hunter2"_s));

    // Nothing the program typed to the modem is in the log, the password least of all.
    if (w.session().log().Logging()) {
        // The button opens and closes the log by turns. After a lost call the log is already
        // closed, and pressing it then would open the dialog again.
        w.Command13[3]->click();
    }
    const QByteArray logged = readFile(log);
    QVERIFY(!logged.contains("Hunter2"));
    QVERIFY(!logged.contains("AT\r\n"));
    QVERIFY(!logged.contains("ATO"));
}

// Without carrier detect, the words NO CARRIER are just text that came over the line. They must
// not end the session, clear the reply owed or hold back a connect line.
void TestModemSession::serialLineWithoutCarrierDetectKeepsItsWays() {
    // A pseudo-terminal reports no carrier detect: the line is as it always was.
    QTemporaryDir config;
    ReadySession s;
    Form1& w = *s.window;
    typeLine(w, u"look"_s);
    // A serial line gets a lone CR at the end of a line, where a network call gets CR LF.
    QCOMPARE(s.line.readAtLeast(5), "look\r");
    QCOMPARE(w.session().PendingReplies(), 1);
    s.receive("\r\nNO CARRIER\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    QCOMPARE(w.session().sessionState(), SessionState::SessionReady);
    QCOMPARE(w.Label6->text(), u"Status: On Line"_s);
    QCOMPARE(w.session().PendingReplies(), 1);
    tick(w, 3);
    QCOMPARE(w.Label7->text(), u" Current Lag: 3 secs"_s);

    storeAlice(w, config);
    connectAsAlice(w);
    QCOMPARE(s.line.readAtLeast(28), "connect Alice Hunter2Sekrit\r");
    QVERIFY(!visibleBox());
}

// The rows set out which entry counts: the one for the dialed number first, then the one for the
// port, then UTF-8 for network calls. Entries for other numbers or ports have no effect, and the
// names are read in several spellings.
void TestModemSession::typedTextGoesOutInTheServersCharacterSet_data() {
    QTest::addColumn<QByteArray>("charsets");  // the "[Charsets]" entries, if any
    QTest::addColumn<bool>("utf8FromTheStart");
    QTest::newRow("no entry") << QByteArray() << true;
    QTest::newRow("the dialed phonebook entry says UTF-8") << QByteArray("555-1234=utf-8") << true;
    QTest::newRow("the dialed phonebook entry says Windows-1252")
        << QByteArray("555-1234=windows-1252") << false;
    QTest::newRow("another phonebook entry says Windows-1252")
        << QByteArray("555-9876=cp1252") << true;
    QTest::newRow("the port says UTF-8") << QByteArray("COM2=UTF-8") << true;
    QTest::newRow("the port says Windows-1252") << QByteArray("COM2=windows-1252") << false;
    QTest::newRow("another port says Windows-1252") << QByteArray("COM1=windows-1252") << true;
    QTest::newRow("the dialed entry says Windows-1252, the port UTF-8")
        << QByteArray("COM2=utf8\r\n555-1234=Windows-1252") << false;
    QTest::newRow("the dialed entry says UTF-8, the port Windows-1252")
        << QByteArray("COM2=windows-1252\r\n555-1234=utf-8") << true;
}

// Types the same line three times: before the server has shown any UTF-8, after it has, and in a
// new call. Only the middle one may differ from what the settings ask for.
void TestModemSession::typedTextGoesOutInTheServersCharacterSet() {
    QFETCH(QByteArray, charsets);
    QFETCH(bool, utf8FromTheStart);
    LocalServer server;
    LocalServer other;
    WindowSession s("modem", phonebook("555-1234", server.address()) +
                                 "[Phonebook]\r\n555-9876=" + other.address() + "\r\n\r\n" +
                                 (charsets.isEmpty() ? QByteArray()
                                                     : "[Charsets]\r\n" + charsets + "\r\n\r\n"));
    Form1& w = *s.window;
    dialAndInitialize(s, server);
    const QByteArray utf8 = "caf\xc3\xa9 \xe2\x98\x83\r\n";
    // The same line in the smaller set: é as the single byte E9, and "?" for the snowman, which
    // has no place there.
    const QByteArray windows1252 = "caf\xe9 ?\r\n";
    const QByteArray first = utf8FromTheStart ? utf8 : windows1252;

    // Windows-1252 from the server shows nothing about UTF-8.
    server.send("Caf\xe9 cr\xe8me\r\n");
    // E9 followed by a space is not valid UTF-8, so the text is read as Windows-1252 and the
    // sending side stays as it was.
    QTRY_VERIFY(s.shownText().endsWith(u"Caf\u00e9 cr\u00e8me\n"_s));
    typeAccentedLine(w);
    QCOMPARE(server.receive(first.size()), first);

    // A valid UTF-8 character from the server turns the rest of the call to UTF-8.
    server.send("na\xc3\xafve\r\n");
    // C3 AF is a complete UTF-8 character, ï. It overrides even an entry that says Windows-1252.
    QTRY_VERIFY(s.shownText().endsWith(u"na\u00efve\n"_s));
    typeAccentedLine(w);
    QCOMPARE(server.receive(utf8.size()), utf8);

    // The next call starts afresh.
    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nNO CARRIER\n"_s));
    typeLine(w, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    typeAccentedLine(w);
    // What the server showed counted for that call alone, so the settings decide again.
    QCOMPARE(server.receive(first.size()), first);
}

// On a serial line the default is Windows-1252. An entry for a phonebook number changes nothing,
// since no number has been dialed; only the port's own entry does.
void TestModemSession::serialLineSpeaksWindows1252UntilTheServerShowsUtf8_data() {
    QTest::addColumn<QByteArray>("charsets");  // the "[Charsets]" entries, if any
    QTest::addColumn<bool>("utf8FromTheStart");
    QTest::newRow("no entry") << QByteArray() << false;
    QTest::newRow("the port says UTF-8") << QByteArray("COM2=utf-8") << true;
    QTest::newRow("the port says Windows-1252") << QByteArray("COM2=windows-1252") << false;
    QTest::newRow("a phonebook entry says UTF-8") << QByteArray("555-1234=utf-8") << false;
}

void TestModemSession::serialLineSpeaksWindows1252UntilTheServerShowsUtf8() {
    QFETCH(QByteArray, charsets);
    QFETCH(bool, utf8FromTheStart);
    WindowSession s(
        {}, "[Phonebook]\r\n555-1234=127.0.0.1:4201\r\n\r\n" +
                (charsets.isEmpty() ? QByteArray() : "[Charsets]\r\n" + charsets + "\r\n\r\n"));
    s.makeReady();
    s.focusInputLine();
    Form1& w = *s.window;
    const QByteArray utf8 = "caf\xc3\xa9 \xe2\x98\x83\r";
    const QByteArray windows1252 = "caf\xe9 ?\r";
    const QByteArray first = utf8FromTheStart ? utf8 : windows1252;

    typeAccentedLine(w);
    QCOMPARE(s.line.readAtLeast(first.size()), first);
    // The switch to UTF-8 works here as on a network call, on the first valid character received.
    s.receive("na\xc3\xafve\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"na\u00efve\n"_s));
    typeAccentedLine(w);
    QCOMPARE(s.line.readAtLeast(utf8.size()), utf8);
}

// A server that hangs up with its colour still on leaves the modem's own words and the next
// call plain.
void TestModemSession::colourIsForgottenWhenTheCallEnds() {
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
    Form1& w = *s.window;
    dialAndInitialize(s, server);
    // Turns on bold red and does not turn it off, so the colour is still in force when the call
    // drops.
    server.send("\x1b[1;31mred\r\n");
    QTRY_VERIFY(w.outputModel().text().endsWith(u"\r\nred\r\n"_s));
    server.hangUp();
    QTRY_VERIFY(s.shownText().endsWith(u"\nred\n\nNO CARRIER\n"_s));
    const auto& rows = w.outputModel().rows();
    // The text ends with "red", an empty line, "NO CARRIER" and the empty row after the last line
    // end. Counted from the end, "red" is the fourth row and has colour runs, and the modem's
    // message is the second and has none.
    QVERIFY(!rows[rows.size() - 4].runs.isEmpty());
    QVERIFY(rows[rows.size() - 2].runs.isEmpty());
    // Colours are switched on, so the plain row is due to the colour being forgotten and not to
    // the setting.
    QVERIFY(w.session().options().colours());
}

// Creates the application object the windows need and runs the slots above. The include below it
// is needed because classes with Q_OBJECT are defined in a source file, not in a header.
QTEST_MAIN(TestModemSession)
#include "tst_modem_session.moc"
