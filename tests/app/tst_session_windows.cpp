// Several sessions at once, each in a main window of its own: what one receives, logs and sends
// stays its own, a serial port is one window's at a time, a window in the background counts the
// lines that come, the Window menu brings each forward and Exit ends them all.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>

#include "app/session_windows.h"
#include "local_server.h"
#include "log/log_file_dialog.h"
#include "modem_helpers.h"
#include "player_actions.h"
#include "pseudo_terminal.h"
#include "session/form1.h"
#include "session_directory.h"
#include "session_fixture.h"
#include "test_files.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// A working directory whose COM 1 and COM 2 are pseudo-terminals the test plays, and whose
// COM 3 is the built-in modem.
struct TwoLines {
    TwoLines()
        : directory(
              com2.devicePath().toLocal8Bit(),
              "[Ports]\r\nCOM1=" + com1.devicePath().toLocal8Bit() + "\r\nCOM3=modem\r\n\r\n") {}

    PseudoTerminal com1;
    PseudoTerminal com2;
    SessionDirectory directory;
};

QString box(const Form1& window) {
    return window.Text2->toPlainText();
}

// Picks port `index` in the window's port dialog and presses OK.
void choosePort(Form1& window, int index) {
    Form2* dialog = nullptr;
    QTRY_VERIFY((dialog = window.portDialog()) && dialog->isVisible());
    // On the button's mark: the text may end short of its middle.
    QRadioButton* port = dialog->Option1[index];
    activate(dialog);
    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(port->height() / 2, port->height() / 2));
    QVERIFY(port->isChecked());
    click(dialog->Command1);
}

// Game > New Session, chosen from the popped-up menu of `from`; the new window is the last.
Form1& newSession(SessionWindows& windows, Form1& from) {
    activate(&from);
    const auto before = windows.windows().size();
    [&] {
        QVERIFY(popUpMenu(from, from.Game));
        chooseFromMenu(from.Game, from.GameNewSession);
        QTRY_COMPARE(windows.windows().size(), before + 1);
    }();
    return *windows.windows().last();
}

// Opens a window on each pseudo-terminal, both sessions ready; the modem strings are taken off
// the lines.
void openTwoReady(SessionWindows& windows, TwoLines& lines) {
    Form1& first = windows.open();
    choosePort(first, 0);
    QTRY_VERIFY(!first.portDialog());
    QCOMPARE(lines.com1.readAtLeast(21), "AT&FE1M1Q0V1X1S11=60\r");
    Form1& second = newSession(windows, first);
    choosePort(second, 1);
    QTRY_VERIFY(!second.portDialog());
    QCOMPARE(lines.com2.readAtLeast(21), "AT&FE1M1Q0V1X1S11=60\r");
    for (Form1* window : windows.windows()) {
        window->GameInit->trigger();
    }
    lines.com1.readAtLeast(80);
    lines.com2.readAtLeast(80);
}

void receive(PseudoTerminal& line, Form1& window, const QByteArray& bytes) {
    line.write(bytes);
    line.waitUntilTaken();
    window.refreshOutput();
}

// Opens the session log of `window` into `path` as the player does: the log button, the name
// typed into the log file dialog, Enter.
void openLog(Form1& window, const QString& path) {
    click(window.Command13[3]);
    FileForm* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleChild<FileForm>(&window)));
    typeInto(dialog->Text1, path);
    QTest::keyClick(dialog->Text1, Qt::Key_Return);
    QTRY_VERIFY(window.session().log().Logging());
}

QStringList menuTitles(Form1& window) {
    QStringList titles;
    for (QAction* item : window.menuBar()->actions()) {
        if (item->menu() != nullptr && item->isVisible()) {
            titles << item->menu()->title();
        }
    }
    return titles;
}

}  // namespace

class TestSessionWindows : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void twoLinesKeepApart();
    void twoCallsKeepApart();
    void dialingWithoutTheModemOffersThePorts();
    void aPortAnotherWindowHoldsIsRefused();
    void theBackgroundWindowCountsItsLines();
    void windowMenuBringsEachForward();
    void eachCaptionNamesItsWorld_data();
    void eachCaptionNamesItsWorld();
    void exitWithSeveralSessionsAsksOnce();
};

// What comes on one line shows in its window's box and log only, and what a window sends goes
// out on its own line only.
void TestSessionWindows::twoLinesKeepApart() {
    TwoLines lines;
    SessionWindows windows(workingSettings());
    openTwoReady(windows, lines);
    Form1& first = *windows.windows()[0];
    Form1& second = *windows.windows()[1];
    openLog(first, u"first.log"_s);
    openLog(second, u"second.log"_s);

    receive(lines.com1, first, "North of the river\r\n");
    receive(lines.com2, second, "South of the river\r\n");
    QVERIFY(box(first).contains(u"North of the river"_s));
    QVERIFY(!box(first).contains(u"South"_s));
    QVERIFY(box(second).contains(u"South of the river"_s));
    QVERIFY(!box(second).contains(u"North"_s));

    QVERIFY(focusInputLine(second));
    typeLine(second, u"wave"_s);
    QCOMPARE(lines.com2.readAtLeast(5), "wave\r");
    QVERIFY(focusInputLine(first));
    typeLine(first, u"bow"_s);
    QCOMPARE(lines.com1.readAtLeast(4), "bow\r");
    QCOMPARE(lines.com2.readAvailable(), QByteArray());

    first.session().log().close();
    second.session().log().close();
    const QByteArray firstLog = readFile(u"first.log"_s);
    const QByteArray secondLog = readFile(u"second.log"_s);
    QVERIFY2(firstLog.contains("North of the river") && !firstLog.contains("South"),
             firstLog.constData());
    QVERIFY2(secondLog.contains("South of the river") && !secondLog.contains("North"),
             secondLog.constData());
}

// Two windows play the built-in modem at once, each dialing a server of its own.
void TestSessionWindows::twoCallsKeepApart() {
    SessionDirectory directory("modem");
    LocalServer north;
    LocalServer south;
    SessionWindows windows(workingSettings());
    Form1& first = windows.open(QString::fromLatin1(north.address()));
    Form1& second = windows.open(QString::fromLatin1(south.address()));
    QVERIFY(!first.portDialog() && !second.portDialog());
    QVERIFY(north.waitForClient());
    QVERIFY(south.waitForClient());
    QTRY_VERIFY(box(first).endsWith(u"CONNECT 9600\n"_s));
    QTRY_VERIFY(box(second).endsWith(u"CONNECT 9600\n"_s));
    QCOMPARE(north.connections(), 1);
    QCOMPARE(south.connections(), 1);

    north.send("North of the river\r\n");
    south.send("South of the river\r\n");
    QTRY_VERIFY(box(first).contains(u"North of the river"_s));
    QTRY_VERIFY(box(second).contains(u"South of the river"_s));
    QVERIFY(!box(first).contains(u"South"_s));
    QVERIFY(!box(second).contains(u"North"_s));

    QVERIFY(focusInputLine(first));
    typeLine(first, u"bow"_s);
    QCOMPARE(north.receive(5), "bow\r\n");
    QCOMPARE(south.takeReceived(), QByteArray());
}

void TestSessionWindows::eachCaptionNamesItsWorld_data() {
    QTest::addColumn<bool>("byPhonebook");
    QTest::newRow("an address") << false;
    QTest::newRow("a phonebook entry") << true;
}

// Among several windows each caption names the world the built-in modem's call plays, by its
// phonebook number or else the address, then the room; the count of lines comes before it. Alone
// again, the window's caption is as a single window's.
void TestSessionWindows::eachCaptionNamesItsWorld() {
    QFETCH(bool, byPhonebook);
    LocalServer north;
    LocalServer south;
    SessionDirectory directory("modem", "[Phonebook]\r\n555-1234=" + north.address() +
                                            "\r\n555-9876=" + south.address() + "\r\n\r\n");
    const QString northWorld = byPhonebook ? u"555-1234"_s : QString::fromLatin1(north.address());
    const QString southWorld = byPhonebook ? u"555-9876"_s : QString::fromLatin1(south.address());
    SessionWindows windows(workingSettings());
    Form1& first = windows.open(northWorld);
    Form1& second = windows.open(southWorld);
    QVERIFY(north.waitForClient());
    QVERIFY(south.waitForClient());
    const QString base = Session::baseCaption() + u" - "_s;
    QTRY_COMPARE(first.caption(), base + northWorld);
    QTRY_COMPARE(second.caption(), base + southWorld);

    for (Form1* window : windows.windows()) {
        QStringList entries;
        for (QAction* entry : window->WindowMenu->actions()) {
            entries << entry->text();
        }
        QCOMPARE(entries,
                 QStringList({u"&1 "_s + base + northWorld, u"&2 "_s + base + southWorld}));
    }
    activate(&first);
    QCOMPARE(first.windowTitle(), base + northWorld);
    activate(&second);
    first.GameInit->trigger();
    QTRY_VERIFY(first.session().SessionReady());
    north.send("[vyrt] 1234 Town Square\r\nA breeze.\r\n");
    QTRY_COMPARE(first.windowTitle(), u"(1) "_s + base + northWorld + u" - Town Square"_s);
    QCOMPARE(second.windowTitle(), base + southWorld);

    second.close();
    QTRY_COMPARE(windows.windows().size(), 1);
    QCOMPARE(first.windowTitle(), base + u"Town Square"_s);
}

// A window asked to dial where no port is the built-in modem says so, then offers the ports.
void TestSessionWindows::dialingWithoutTheModemOffersThePorts() {
    TwoLines lines;
    {
        QFile settings(u"TAVOLIN.INI"_s);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Ports]\r\nCOM1=" + lines.com1.devicePath().toLocal8Bit() + "\r\n");
    }
    SessionWindows windows(workingSettings());
    Form1& window = windows.open(u"127.0.0.1:1"_s);
    QCOMPARE(answer(QMessageBox::Ok),
             u"No port in the [Ports] section of TAVOLIN.INI is the built-in modem (COM2=modem): "
             "choose the port to play."_s);
    choosePort(window, 0);
    QTRY_VERIFY(!window.portDialog());
    QCOMPARE(lines.com1.readAtLeast(21), "AT&FE1M1Q0V1X1S11=60\r");
}

// A serial port one window holds is marked in the other's port dialog and refused there with
// that reason; the dialog stays for another choice, and the built-in modem is free to all.
void TestSessionWindows::aPortAnotherWindowHoldsIsRefused() {
    TwoLines lines;
    SessionWindows windows(workingSettings());
    Form1& first = windows.open();
    choosePort(first, 0);
    QTRY_VERIFY(!first.portDialog());
    QCOMPARE(lines.com1.readAtLeast(21), "AT&FE1M1Q0V1X1S11=60\r");
    QVERIFY(focusInputLine(first));
    QTest::keyClick(first.Text1, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(windows.windows().size(), 2);
    Form1& second = *windows.windows().last();
    Form2* dialog = nullptr;
    QTRY_VERIFY((dialog = second.portDialog()) && dialog->isVisible());
    QCOMPARE(dialog->Option1[0]->accessibleName(),
             u"COM 1: "_s + lines.com1.devicePath() + u" (in use by another window)"_s);
    QCOMPARE(dialog->Option1[1]->accessibleName(), u"COM 2: "_s + lines.com2.devicePath());
    QCOMPARE(dialog->Option1[2]->accessibleName(), u"COM 3: built-in modem"_s);

    choosePort(second, 0);
    QCOMPARE(answer(QMessageBox::Ok), u"COM 1 is in use by another window. Choose another port."_s);
    QVERIFY(second.portDialog() && second.portDialog()->isVisible());
    QVERIFY(!second.line().isOpen());

    // Once the first window is closed, its session has ended without a word to the server and
    // its port is free again.
    first.close();
    QTRY_COMPARE(windows.windows().size(), 1);
    QCOMPARE(lines.com1.readAvailable(), QByteArray());
    QCOMPARE(dialog->Option1[0]->accessibleName(), u"COM 1: "_s + lines.com1.devicePath());
    choosePort(second, 0);
    QTRY_VERIFY(!second.portDialog());
    QCOMPARE(lines.com1.readAtLeast(21), "AT&FE1M1Q0V1X1S11=60\r");
}

// The window in the background puts the count of completed lines before its caption, and drops
// it when activated; the active window's caption never counts.
void TestSessionWindows::theBackgroundWindowCountsItsLines() {
    TwoLines lines;
    SessionWindows windows(workingSettings());
    openTwoReady(windows, lines);
    Form1& first = *windows.windows()[0];
    Form1& second = *windows.windows()[1];
    activate(&second);
    receive(lines.com1, first, "one\r\ntwo\r\nthree, not yet ended");
    receive(lines.com2, second, "here\r\n");
    QCOMPARE(first.windowTitle(), u"(2) "_s + Session::baseCaption());
    QCOMPARE(second.windowTitle(), Session::baseCaption());
    receive(lines.com1, first, "\r\n[vyrt] 1234 Town Square\r\n");
    QCOMPARE(first.windowTitle(), u"(3) "_s + Session::baseCaption() + u" - Town Square"_s);

    activate(&first);
    QCOMPARE(first.windowTitle(), Session::baseCaption() + u" - Town Square"_s);
    receive(lines.com1, first, "four\r\n");
    QCOMPARE(first.windowTitle(), Session::baseCaption() + u" - Town Square"_s);
}

// With several windows each has a Window menu after Game, whose Ctrl+1..9 bring that window
// forward; alone again, the menu bar is the single window's.
void TestSessionWindows::windowMenuBringsEachForward() {
    TwoLines lines;
    SessionWindows windows(workingSettings());
    Form1& first = windows.open();
    const QStringList alone = menuTitles(first);
    choosePort(first, 0);
    QTRY_VERIFY(!first.portDialog());
    QCOMPARE(menuTitles(first), alone);
    Form1& second = newSession(windows, first);
    choosePort(second, 1);
    QTRY_VERIFY(!second.portDialog());
    const QStringList several = {u"&File"_s, u"&Edit"_s,   u"&View"_s,
                                 u"&Game"_s, u"&Window"_s, u"&Help"_s};
    QCOMPARE(menuTitles(first), several);
    QCOMPARE(menuTitles(second), several);

    QVERIFY(focusInputLine(first));
    QTest::keyClick(first.Text1, Qt::Key_2, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::activeWindow(), &second);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::activeWindow(), &first);

    // The entries name each window by its caption.
    second.GameInit->trigger();
    receive(lines.com2, second, "[vyrt] 77 Harbour\r\n");
    QVERIFY(popUpMenu(first, first.WindowMenu));
    QStringList entries;
    for (QAction* entry : first.WindowMenu->actions()) {
        entries << entry->text();
    }
    QTest::keyClick(first.WindowMenu, Qt::Key_Escape);
    QCOMPARE(entries, QStringList({u"&1 "_s + Session::baseCaption(),
                                   u"&2 "_s + Session::baseCaption() + u" - Harbour"_s}));

    second.close();
    QTRY_COMPARE(windows.windows().size(), 1);
    QCOMPARE(menuTitles(first), alone);
    QTest::keyClick(first.Text1, Qt::Key_2, Qt::ControlModifier);
    QVERIFY(windows.windows().size() == 1 && first.isVisible());
}

// File > Exit with two sessions asks once; No leaves both as they were, Yes ends both and
// closes their windows without a word to either server.
void TestSessionWindows::exitWithSeveralSessionsAsksOnce() {
    TwoLines lines;
    SessionWindows windows(workingSettings());
    openTwoReady(windows, lines);
    Form1& first = *windows.windows()[0];

    QVERIFY(popUpMenu(first, first.File));
    chooseFromMenu(first.File, first.FileExit);
    QTRY_VERIFY(visibleBox());
    QCOMPARE(visibleBox()->defaultButton(), visibleBox()->button(QMessageBox::No));
    QCOMPARE(answer(QMessageBox::No), u"End all 2 sessions and exit Tavolin?"_s);
    QCOMPARE(windows.windows().size(), 2);
    for (Form1* window : windows.windows()) {
        QVERIFY(window->isVisible());
        QVERIFY(window->session().SessionReady());
    }

    QVERIFY(popUpMenu(first, first.File));
    chooseFromMenu(first.File, first.FileExit);
    QCOMPARE(answer(QMessageBox::Yes), u"End all 2 sessions and exit Tavolin?"_s);
    QTRY_VERIFY(windows.windows().isEmpty());
    QVERIFY(!visibleBox());
    QCOMPARE(lines.com1.readAvailable(), QByteArray());
    QCOMPARE(lines.com2.readAvailable(), QByteArray());
}

QTEST_MAIN(TestSessionWindows)
#include "tst_session_windows.moc"
