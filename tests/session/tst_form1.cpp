/*
 * Drives the main window and its port dialog through a simulated serial line and checks what the
 * player sees, what goes out on the line and which state the session is in. The tests move the
 * session along one path, from PortClosed through PortOpen to SessionReady and back, and compare
 * menus, buttons, status labels and exact bytes at each stage. Order matters: the port has to be
 * opened before a session can be initialized, and bytes read from the line are consumed, so a
 * later comparison sees only what was sent since. A helper that writes from a second thread lets
 * one test pour in data while the window's own thread keeps handling events.
 */
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

#include "log/log_file_dialog.h"
#include "memory_use.h"
#include "session_fixture.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;

namespace {

// These items must be enabled exactly while a session is ready, so the tests check the list as
// one. GameInit is left out because it goes the other way: it is enabled when the port is open and
// disabled once the session is ready.
QList<QAction*> sessionItems(const Form1& w) {
    return {w.GameQuit,    w.FileOpenLog,  w.EditUserMacros, w.ViewDirections,
            w.ViewPicture, w.ViewRoomInfo, w.ViewPlayerList};
}

// Both button arrays share the index range 0 to LastButtonIndex, so each index adds 0, 1 or 2 to
// the count.
int enabledButtons(const Form1& w) {
    int enabled = 0;
    for (int i = 0; i <= Form1::LastButtonIndex; ++i) {
        enabled += w.Command13[i]->isEnabled() + w.Command14[i]->isEnabled();
    }
    return enabled;
}

// Three commands, each ended by a carriage return and no line feed. The tests read exactly size()
// bytes and compare them, so a change in the order or the text of the start-up commands has to be
// made here as well.
const QByteArray InitializeBytes =
    "@set me=_arrive/vyrt:&[vyrt] {ref:here} {name:here}\rOUTPUTPREFIX [on]\rOUTPUTSUFFIX [off]\r";
// Sets the same attribute to nothing before QUIT goes out, so that what InitializeBytes stored
// does not outlive the session.
const QByteArray QuitBytes = "@set me=_arrive/vyrt:\rQUIT\r";

// The ways a player can leave the port dialog; of these only Ok opens the line.
enum class DialogLeft { Ok, Cancel, Escape, CloseButton };

// The server's end of the line on a thread of its own, so that the window's thread runs only
// the program while the bytes pour in.
class Flood {
public:
    // The thread starts inside the initializer list, and the bytes are moved into its lambda, so
    // the data belongs to the thread and the caller need not keep it. The object must stay where
    // it is while the thread runs, because the lambda holds this.
    Flood(int peer, QByteArray bytes, quint32 seed)
        : thread_([this, peer, bytes = std::move(bytes), seed] { pour(peer, bytes, seed); }) {}
    // Asks pour to stop and waits for it. The join has to come before the members go, since pour
    // reads and writes both flags; destroying a thread that is still joinable would also end the
    // program.
    ~Flood() {
        stop_ = true;
        thread_.join();
    }
    // True once pour has ended for whatever reason: all bytes written, a stop request or a failed
    // write. It says nothing about how much the program has read at its end.
    bool done() const { return done_; }

private:
    // Writes the bytes in pieces of random size so that line ends and tags are split at arbitrary
    // places. The seed makes the sequence of random numbers the same in each run.
    void pour(int peer, const QByteArray& bytes, quint32 seed) {
        QRandomGenerator random(seed);
        for (qsizetype at = 0; at < bytes.size() && !stop_;) {
            // One draw picks the limit and the next the size: about half the pieces are 1 to 64
            // bytes, the others 1 to 65536. The minimum with what is left keeps the last piece
            // inside the array.
            const qsizetype piece = std::min<qsizetype>(
                1 + random.bounded(random.bounded(2) ? 64 : 65536), bytes.size() - at);
            // A write may take less than the whole piece, so the position moves on by what was
            // taken and the rest goes out with the next piece.
            const ssize_t n = ::write(peer, bytes.constData() + at, static_cast<size_t>(piece));
            if (n > 0) {
                at += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                // The line is full or a signal came in between. The wait ends after 10 ms at the
                // latest, so the loop looks at stop_ again even if nobody reads the other end.
                pollfd wait{peer, POLLOUT, 0};
                ::poll(&wait, 1, 10);
            } else {
                // Any other error, or a write that took nothing, ends the flood; otherwise the
                // loop could spin without getting further.
                break;
            }
        }
        // Set on every way out of the loop, because the test waits for it and would run into its
        // timeout otherwise.
        done_ = true;
    }

    // Atomic because the destructor sets it on one thread while pour reads it on the other.
    std::atomic<bool> stop_ = false;
    std::atomic<bool> done_ = false;
    // Must stay the last member: members are initialized in the order of declaration, and the
    // thread may look at both flags as soon as it starts.
    std::thread thread_;
};

}  // namespace

// Needed for using the enum as a column type in the test data. The macro specializes a Qt template
// and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(DialogLeft)

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so no row
    // depends on what an earlier one set up.
    void init() { failOnUnexpectedWarnings(); }
    void cancelAtStartUpLeavesThePortClosed();
    void okOpensTheLineAndSendsTheModemString();
    void portDialogChoiceMapsToIndices();
    void cancelKeepsTheChoiceAndOkStartsAfresh();
    void comSettingsOpensTheLineLater();
    void initializeQuitInitialize();
    void receivedTextIsShownAndTagsAreRead();
    void floodKeepsTheBoxToItsRows();
    void megabyteWithoutLineEndIsCutIntoRows();
    void junkFloodLeavesTheWindowAnswering();
    void unreadableSettingsStillStart();
    void shortcutsFollowTheirItems();
    void aboutBox();
    void badDeviceSaysSoAndStaysOffLine_data();
    void badDeviceSaysSoAndStaysOffLine();
    void farEndHangingUpIsSurvived_data();
    void farEndHangingUpIsSurvived();
    void exitClosesThePort();
    void inputLineHasTheFocusAfterThePortDialog_data();
    void inputLineHasTheFocusAfterThePortDialog();
    void windowsTakeTheirPlaces();
    void captionsAndAccessKeys_data();
    void captionsAndAccessKeys();
    void altKeysOpenTheMenus_data();
    void altKeysOpenTheMenus();
    void lineSettingsReachTheDevice_data();
    void lineSettingsReachTheDevice();
};

// Leaves the dialog without a port and checks that whatever needs a line stays disabled, while the
// COM settings remain reachable for a later try.
void TestForm1::cancelAtStartUpLeavesThePortClosed() {
    WindowSession s;
    QVERIFY(s.dialog() && s.dialog()->isVisible());
    QCOMPARE(s.dialog()->windowTitle(), QStringLiteral("Initialize Port"));
    s.dialog()->Command2->click();

    Form1& w = *s.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tavolin 0.9.2"));
    QCOMPARE(enabledButtons(w), 0);
    for (QAction* item : sessionItems(w)) {
        QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
    }
    QVERIFY(!w.GameInit->isEnabled());
    QVERIFY(!w.FileCloseLog->isEnabled());
    QVERIFY(!w.Frame1->isVisible());
    QCOMPARE(w.Label6->text(), QStringLiteral("Status: Off Line"));
    openMenu(w, w.File);
    QVERIFY(w.FileCOMSettings->isEnabled());
    QCOMPARE(w.session().sessionState(), SessionState::PortClosed);
    // Asks for a single byte and expects an empty answer, which shows that nothing was sent.
    QCOMPARE(s.line.readAtLeast(1, 200), QByteArray());
    QVERIFY(w.Command13[6]->text().isEmpty());
}

// An open port is not yet a session: the status says On Line and Initialize becomes available, but
// the buttons stay disabled until the start-up commands have gone out.
void TestForm1::okOpensTheLineAndSendsTheModemString() {
    WindowSession s;
    QCOMPARE(s.openAtStartUp(), QByteArray("AT&FE1M1Q0V1X1S11=60\r"));
    Form1& w = *s.window;
    QVERIFY(!s.dialog());
    QCOMPARE(w.Label6->text(), QStringLiteral("Status: On Line"));
    // These labels follow from the dialog's default choice: port index 1 is COM 2 and speed index
    // 3 is 9600.
    QCOMPARE(w.Label8->text(), QStringLiteral("COM 2"));
    QCOMPARE(w.Label9->text(), QStringLiteral("BAUD: 9600"));
    QVERIFY(w.GameInit->isEnabled());
    QCOMPARE(w.session().sessionState(), SessionState::PortOpen);
    openMenu(w, w.File);
    QVERIFY(!w.FileCOMSettings->isEnabled());
    QCOMPARE(enabledButtons(w), 0);
}

// The five numbers in LineSettings are the index of the checked button in Option1 to Option5, in
// that order. Checking Option2[4], for example, makes the second number 4.
void TestForm1::portDialogChoiceMapsToIndices() {
    Form2 dialog;
    QCOMPARE(dialog.settings(), LineSettings({1, 3, 0, 2, 0}));
    // The dialog is never shown here, so isVisible() would be false for each button. isVisibleTo()
    // tells whether the button would appear if the dialog did.
    QVERIFY(!dialog.Option4[0]->isVisibleTo(&dialog));  // "6 Bits" cannot be chosen
    dialog.Option1[3]->setChecked(true);
    dialog.Option2[4]->setChecked(true);
    dialog.Option3[1]->setChecked(true);
    dialog.Option4[1]->setChecked(true);
    dialog.Option5[1]->setChecked(true);
    QCOMPARE(dialog.settings(), LineSettings({3, 4, 1, 1, 1}));
}

// Cancel only hides the choice: the speed picked before it is still checked when the dialog comes
// back. After OK there is no dialog any more.
void TestForm1::cancelKeepsTheChoiceAndOkStartsAfresh() {
    WindowSession s;
    s.dialog()->Option2[4]->setChecked(true);
    s.dialog()->Command2->click();
    s.window->FileCOMSettings->trigger();
    QVERIFY(s.dialog()->isVisible());
    QVERIFY(s.dialog()->Option2[4]->isChecked());

    // Goes back to index 3 before OK, so the port is opened at 9600 after all.
    s.dialog()->Option2[3]->setChecked(true);
    s.pressOk();
    QVERIFY(!s.dialog());
    QVERIFY(!s.window->FileCOMSettings->isEnabled());
}

// Opening the port from the File menu after a cancelled start must lead to the same on-line state
// as pressing OK at once.
void TestForm1::comSettingsOpensTheLineLater() {
    WindowSession s;
    s.dialog()->Command2->click();
    s.window->FileCOMSettings->trigger();
    s.pressOk();
    QVERIFY(s.window->GameInit->isEnabled());
    QVERIFY(!s.window->FileCOMSettings->isEnabled());
    QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: On Line"));
    // The modem string belongs to start-up only.
    QCOMPARE(s.line.readAtLeast(1, 200), QByteArray());
}

void TestForm1::initializeQuitInitialize() {
    WindowSession s;
    s.openAtStartUp();
    Form1& w = *s.window;
    // The second round shows that quitting really returns the session to where it can be
    // initialized again, with the same bytes sent both times.
    for (int round = 0; round < 2; ++round) {
        s.initialize();
        QCOMPARE(s.line.readAtLeast(InitializeBytes.size()), InitializeBytes);
        QVERIFY(w.session().SessionReady());
        QVERIFY(!w.GameInit->isEnabled());
        for (QAction* item : sessionItems(w)) {
            QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
        }
        // There are 18 buttons in the two arrays; the picture button is the one left disabled.
        QCOMPARE(enabledButtons(w), 17);
        QVERIFY(!w.Command13[4]->isEnabled());  // no picture yet
        // Enabled and visible are separate here: the session makes the frame usable, but it stays
        // hidden.
        QVERIFY(w.Frame1->isEnabled());
        QVERIFY(!w.Frame1->isVisible());

        w.GameQuit->trigger();
        QCOMPARE(s.line.readAtLeast(QuitBytes.size()), QuitBytes);
        QVERIFY(!w.session().SessionReady());
        QVERIFY(w.GameInit->isEnabled());
        QCOMPARE(enabledButtons(w), 0);
        for (QAction* item : sessionItems(w)) {
            QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
        }
        // Quitting ends the session only; the port stays open, which is what allows the next
        // round.
        QCOMPARE(w.session().sessionState(), SessionState::PortOpen);
    }
}

// Follows the same stream before, during and after a session, since tags and unfinished lines are
// treated differently in each.
void TestForm1::receivedTextIsShownAndTagsAreRead() {
    WindowSession s;
    s.openAtStartUp();
    // Without a session, text is shown at once, even the prompt that has no line end. The lone
    // carriage return ends a row and the CR LF after it ends another, which gives the empty row
    // before OK.
    s.receive("AT&FE1M1Q0V1X1S11=60\r\r\nOK\r\nlogin: ");
    QCOMPARE(s.shownText(), QStringLiteral("AT&FE1M1Q0V1X1S11=60\n\nOK\nlogin: "));

    s.initialize();
    // With a session ready, the [on], [vyrt] and [off] lines are taken out of the text; the [vyrt]
    // line supplies the reference 1234 and the room name for the title. The leading CR LF ends the
    // open login row. The piece "half a li" is held back until its line end arrives.
    s.receive("\r\n[on]\r\n[vyrt] #1234 Town Square\r\nA fountain.\r\n[off]\r\nhalf a li");
    QCOMPARE(s.shownText(), QStringLiteral("AT&FE1M1Q0V1X1S11=60\n\nOK\nlogin: \nA fountain.\n"));
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Tavolin 0.9.2 - Town Square"));
    QCOMPARE(s.window->session().RoomRef(), 1234);
    s.receive("ne\r\n");
    QVERIFY(s.shownText().endsWith(QStringLiteral("A fountain.\nhalf a line\n")));

    s.window->GameQuit->trigger();
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Tavolin 0.9.2"));
    // Once the session is over, the same tag is ordinary text and appears in the box.
    s.receive("[on]\r\n");
    QVERIFY(s.shownText().endsWith(QStringLiteral("half a line\n[on]\n")));
}

// Sends far more lines than the box holds and checks that exactly the newest remain.
void TestForm1::floodKeepsTheBoxToItsRows() {
    WindowSession s;
    s.openAtStartUp();
    s.initialize();
    QByteArray flood;
    for (int i = 0; i < 20000; ++i) {
        flood += "line " + QByteArray::number(i) + "\r\n";
    }
    s.line.write(flood);
    // The model receives the text as events are handled, so the test waits for the last line there
    // before it refreshes the box and reads it.
    QTRY_VERIFY(s.window->outputModel().text().endsWith(QStringLiteral("line 19999\r\n")));
    s.window->refreshOutput();
    const QStringList rows = s.shownText().split(QLatin1Char('\n'));
    QCOMPARE(rows.size(), OutputModel::MaxOutputLines + 1);
    QCOMPARE(rows.first(), QStringLiteral("line 19928"));
    QCOMPARE(rows.at(rows.size() - 2), QStringLiteral("line 19999"));
}

// A line that never ends must not grow without limit, so the model cuts it and gives the pieces
// line ends of their own.
void TestForm1::megabyteWithoutLineEndIsCutIntoRows() {
    WindowSession s;
    s.openAtStartUp();
    // The checks below rely on the cut length dividing 1048576. With a length that does not, the
    // last row would hold the remainder instead of being empty.
    const qsizetype megabyte = 1024 * 1024;
    s.receive(QByteArray(megabyte, 'x'));
    const OutputModel& box = s.window->outputModel();
    QVERIFY(box.screenRows() <= OutputModel::MaxOutputRows);
    // The megabyte is a whole number of cut lines, so nothing is left open.
    QCOMPARE(box.rows().back().text, QString());
    // The last row is the empty one still open, so the one before it is the last cut piece. It
    // ends in CrLf although no line end was received.
    QCOMPARE(box.rows().at(box.rows().size() - 2).ending, OutputModel::Ending::CrLf);
}

// Checks three things under load: the box keeps its limits, memory does not pile up, and typed
// input still gets through. Afterwards the session must still be able to read tags.
void TestForm1::junkFloodLeavesTheWindowAnswering() {
    WindowSession s;
    s.openAtStartUp();
    s.initialize();
    s.line.readAtLeast(InitializeBytes.size());
    s.receive("before the flood\r\n");
    Form1& w = *s.window;
    w.activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), w.Text1);

    // 20 MB of every byte value, then a 10 MB line that never ends.
    QRandomGenerator random(20240610);
    // Left uninitialized because the loop below writes each byte anyway.
    QByteArray junk(20 * 1024 * 1024, Qt::Uninitialized);
    for (char& byte : junk) {
        byte = static_cast<char>(random.bounded(256));
    }
    QByteArray flood = junk + QByteArray(10 * 1024 * 1024, 'z');
    // Gives the 20 MB back before the first measurement; the flood itself is already allocated by
    // then, so it belongs to the baseline and not to the growth.
    junk = {};

    const qint64 before = memoryInUse();
    QVERIFY(before > 0);
    qint64 most = before;
    // Optional so that the timer's code can tell whether the flood has begun and the test can join
    // the thread at a chosen point. If a failed check returns early, its destructor still stops
    // and joins the thread.
    std::optional<Flood> pouring;
    bool typed = false;
    bool typedWhilePouring = false;
    QTimer tick;
    tick.setInterval(10);
    // The lambda refers to local variables, and the timer is declared after them, so it is
    // destroyed first and cannot fire into dead ones. A failing QVERIFY in here leaves only the
    // lambda; the test is marked as failed but goes on.
    connect(&tick, &QTimer::timeout, [&] {
        most = std::max(most, memoryInUse());
        const OutputModel& box = w.outputModel();
        QVERIFY(box.OutputLineCount() <= OutputModel::MaxOutputLines);
        QVERIFY(box.screenRows() <= OutputModel::MaxOutputRows);
        // The player types a command in the middle of it.
        if (!typed && pouring) {
            typed = true;
            // Read before the keys are sent. If the flood had ended by the first tick, the typing
            // would prove nothing, and the check further down fails the test.
            typedWhilePouring = !pouring->done();
            QTest::keyClicks(w.Text1, QStringLiteral("look"));
            QTest::keyClick(w.Text1, Qt::Key_Return);
        }
    });
    // The timer fires only when events are handled, which happens in the wait below, after the
    // flood has been started.
    tick.start();
    pouring.emplace(s.line.peerDescriptor(), std::move(flood), 7);
    // Waiting this way keeps events running, so the window reads and the timer ticks meanwhile.
    // The limit is five minutes.
    QTRY_VERIFY_WITH_TIMEOUT(pouring->done(), 300'000);
    // done() means the bytes were written, not that the program has read them; the rest still in
    // the line has to be taken before the results are judged.
    s.line.waitUntilTaken(60'000);
    pouring.reset();
    tick.stop();
    QVERIFY2(typedWhilePouring, "the window answered while the flood came");
    most = std::max(most, memoryInUse());
    // Compares the highest sample, not the last, so a passing peak counts too if a tick catches
    // it. The shift by 20 turns bytes into MiB: 67108864 becomes 64.
    QVERIFY2(most - before < 64 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 MiB more").arg((most - before) >> 20)));

    // The typed command must be the next thing on the line, so the junk made the program send
    // nothing ahead of it.
    QCOMPARE(s.line.readAtLeast(5), QByteArray("look\r"));
    // The command typed during the flood is still waiting for its reply; the [on] line sent below
    // brings the count back to 0.
    QCOMPARE(w.session().PendingReplies(), 1);
    QCOMPARE(w.session().sessionState(), SessionState::SessionReady);
    const OutputModel& box = w.outputModel();
    QVERIFY(box.screenRows() <= OutputModel::MaxOutputRows);
    // The leading CR LF ends the endless line of z, so that [on] stands on a line of its own and
    // is recognized.
    s.receive("\r\n[on]\r\nstill here\r\n");
    QVERIFY(s.shownText().endsWith(QStringLiteral("\nstill here\n")));
    QCOMPARE(w.session().PendingReplies(), 0);
    QVERIFY(!s.messageBox());
}

// The settings are looked for in the current directory, so the test moves to an empty one for its
// duration.
void TestForm1::unreadableSettingsStillStart() {
    QTemporaryDir directory;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(directory.path());
    // A directory of that name exists but cannot be read as a file, which brings about the read
    // error without depending on file permissions.
    QVERIFY(QDir().mkdir(QStringLiteral("TAVOLIN.INI")));
    {
        // The inner block destroys the window before the old directory is restored and the
        // temporary one removed.
        Form1 w(workingSettings());
        w.start();
        // The warning comes first; the window and the port dialog follow once it is read.
        QMessageBox* warning = w.findChild<QMessageBox*>();
        QVERIFY(warning && warning->isVisible());
        QCOMPARE(warning->icon(), QMessageBox::Warning);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.portDialog());
        QCOMPARE(w.session().settings().ProgramPath(), QDir::currentPath() + QLatin1Char('/'));
        QTest::mouseClick(warning->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(w.isVisible());
        QVERIFY(w.portDialog() && w.portDialog()->isVisible());
    }
    // The current directory belongs to the whole process, so the tests that run after this one
    // need it back.
    QDir::setCurrent(previous);
}

// A shortcut must do what its menu item does, including nothing at all while the item is disabled.
void TestForm1::shortcutsFollowTheirItems() {
    WindowSession s;
    Form1& w = *s.window;
    QCOMPARE(w.GameConnect->shortcut(), QKeySequence(Qt::Key_F2));
    QCOMPARE(w.GameInit->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(w.EditUserMacros->shortcut(), QKeySequence(Qt::Key_F4));
    s.openAtStartUp();
    w.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    QTRY_COMPARE(QApplication::focusWidget(), w.Text1);

    // No separate read follows: if F4 had sent something, it would stand before InitializeBytes in
    // the comparison after F3.
    QTest::keyClick(w.Text1, Qt::Key_F4);  // disabled: nothing happens
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QCOMPARE(s.line.readAtLeast(InitializeBytes.size()), InitializeBytes);
    QVERIFY(w.session().SessionReady());
    QTest::keyClick(w.Text1, Qt::Key_F3);  // disabled now
    QCOMPARE(s.line.readAtLeast(1, 200), QByteArray());

    // The two items called none1 and none hold only spaces as captions. The first is disabled, and
    // triggering the second must send nothing.
    QVERIFY(!w.none1->isEnabled());
    QCOMPARE(w.none1->text(), QString(40, QLatin1Char(' ')));
    w.none->trigger();
    QCOMPARE(s.line.readAtLeast(1, 200), QByteArray());
}

void TestForm1::aboutBox() {
    WindowSession s;
    s.dialog()->Command2->click();
    s.window->HelpAbout->trigger();
    QMessageBox* about = s.messageBox();
    QVERIFY(about);
    QVERIFY(about->windowTitle().isEmpty());
    QCOMPARE(about->icon(), QMessageBox::NoIcon);
    const QStringList lines = about->text().split(QLatin1Char('\n'));
    // Also guards the lines below: a failed comparison returns from the test, so the indices up to
    // 5 are always within the list.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[0], QStringLiteral("   Tavolin ver. 0.9.2"));
    QCOMPARE(lines[2], QStringLiteral("            Written by"));
    QVERIFY(lines[5].contains(QStringLiteral("2.0")));
    QCOMPARE(about->buttons().size(), 1);
    QCOMPARE(about->objectName(), QStringLiteral("AboutBox"));
    QCOMPARE(about->textFormat(), Qt::PlainText);
    about->accept();
}

void TestForm1::badDeviceSaysSoAndStaysOffLine_data() {
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<QString>("named");  // what the warning names

    QTest::newRow("no such device") << QByteArray("/dev/tavolin-no-such-device")
                                    << QStringLiteral("/dev/tavolin-no-such-device");
    // The length is passed because the constructor would otherwise stop at the first NUL. For an
    // entry with control characters the warning names the setting, not its contents.
    QTest::newRow("NUL in the entry") << QByteArray("/dev/tavolin-x\0/dev/null", 25)
                                      << QStringLiteral("COM2 in the [Ports] section");
    QTest::newRow("escape in the entry")
        << QByteArray("/dev/\x1bnull") << QStringLiteral("COM2 in the [Ports] section");
    // The name has to appear with its angle brackets, which works because the warning is plain
    // text; as rich text the tag would vanish from view.
    QTest::newRow("markup in the device name")
        << QByteArray("/dev/<b>tavolin</b>") << QStringLiteral("/dev/<b>tavolin</b>");
}

// A port that cannot be opened leads to a warning and then back to the dialog, so the player can
// choose again or cancel.
void TestForm1::badDeviceSaysSoAndStaysOffLine() {
    QFETCH(QByteArray, device);
    QFETCH(QString, named);

    WindowSession s(device);
    // Picks a speed other than the default, index 3, so that finding it checked after the failure
    // proves the choice was kept and not reset.
    s.dialog()->Option2[4]->setChecked(true);
    s.pressOk();
    QMessageBox* warning = s.messageBox();
    QVERIFY(warning);
    QCOMPARE(warning->icon(), QMessageBox::Warning);
    QVERIFY2(warning->text().contains(named), qPrintable(warning->text()));
    QCOMPARE(warning->textFormat(), Qt::PlainText);
    warning->accept();

    QVERIFY(s.dialog() && s.dialog()->isVisible());
    QVERIFY(s.dialog()->Option2[4]->isChecked());
    QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: Off Line"));
    QCOMPARE(s.window->session().sessionState(), SessionState::PortClosed);
    s.dialog()->Command2->click();
    QVERIFY(!s.window->GameInit->isEnabled());
    openMenu(*s.window, s.window->File);
    QVERIFY(s.window->FileCOMSettings->isEnabled());
}

void TestForm1::farEndHangingUpIsSurvived_data() {
    QTest::addColumn<bool>("deviceRemoved");  // else the far end closes the line
    QTest::newRow("far end hangs up") << false;
    QTest::newRow("device removed") << true;
}

// Losing the line must close the port and the log, tell the player once and keep the text already
// shown.
void TestForm1::farEndHangingUpIsSurvived() {
    QFETCH(bool, deviceRemoved);
    WindowSession s;
    s.openAtStartUp();
    s.initialize();
    s.line.readAtLeast(InitializeBytes.size());
    QTest::mouseClick(s.window->Command13[3], Qt::LeftButton);
    QTRY_VERIFY(s.window->findChild<FileForm*>());
    QTest::mouseClick(s.window->findChild<FileForm*>()->Command1, Qt::LeftButton);
    QTRY_VERIFY(s.window->session().log().Logging());
    // Taken while the log is open, for reading the file after the loss of the line has closed it.
    const QString log = s.window->logFile().fileName();
    s.receive("before the storm\r\n");
    if (deviceRemoved) {
        // What the system does to every open of a serial device that is unplugged.
        if (::ioctl(s.line.deviceDescriptor(), TIOCVHANGUP) != 0) {
            QSKIP("hanging up a terminal needs the right to administer the system");
        }
    } else {
        s.line.hangUp();
    }
    // The loss is noticed only when events are handled, so the test has to wait for the label.
    QTRY_COMPARE(s.window->Label6->text(), QStringLiteral("Status: Line Lost"));
    QVERIFY(s.messageBox());
    QVERIFY2(s.messageBox()->text().contains(QStringLiteral("closed by the other end")),
             qPrintable(s.messageBox()->text()));
    // Told once.
    int boxes = 0;
    // findChildren() also returns hidden boxes, so only the visible ones are added up.
    for (QMessageBox* box : s.window->findChildren<QMessageBox*>()) {
        boxes += box->isVisible();
    }
    QCOMPARE(boxes, 1);
    s.messageBox()->accept();
    QTRY_VERIFY(!s.messageBox());
    QCOMPARE(s.window->session().sessionState(), SessionState::PortClosed);
    QVERIFY(s.shownText().contains(QStringLiteral("before the storm")));
    QVERIFY(!s.window->session().log().Logging());
    // Opened by a separate QFile after logging has stopped: the complete line must have reached
    // the disk, not just a buffer.
    QFile logged(log);
    QVERIFY(logged.open(QIODevice::ReadOnly));
    QCOMPARE(logged.readAll(), QByteArray("before the storm\r\n"));
    QVERIFY(!s.window->GameQuit->isEnabled());
    QVERIFY(!s.window->GameInit->isEnabled());

    // Another line can be opened from the File menu.
    openMenu(*s.window, s.window->File);
    QVERIFY(s.window->FileCOMSettings->isEnabled());
    s.window->FileCOMSettings->trigger();
    QVERIFY(s.dialog() && s.dialog()->isVisible());
}

void TestForm1::exitClosesThePort() {
    WindowSession s;
    s.openAtStartUp();
    s.window->FileExit->trigger();
    QCOMPARE(s.window->session().sessionState(), SessionState::PortClosed);
    QVERIFY(!s.window->isVisible());
}

void TestForm1::inputLineHasTheFocusAfterThePortDialog_data() {
    QTest::addColumn<DialogLeft>("left");

    QTest::newRow("OK") << DialogLeft::Ok;
    QTest::newRow("Cancel") << DialogLeft::Cancel;
    QTest::newRow("Escape") << DialogLeft::Escape;
    QTest::newRow("the window's close button") << DialogLeft::CloseButton;
}

// However the dialog is left, the keyboard must end up in the input line, so the player can type
// without clicking first.
void TestForm1::inputLineHasTheFocusAfterThePortDialog() {
    QFETCH(DialogLeft, left);

    WindowSession s;
    Form1& w = *s.window;
    // Escape is sent to the application's focus widget, which exists only once the dialog is the
    // active window.
    QTRY_COMPARE(QApplication::activeWindow(), s.dialog());
    switch (left) {
        case DialogLeft::Ok:
            QTest::mouseClick(s.dialog()->Command1, Qt::LeftButton);
            break;
        case DialogLeft::Cancel:
            QTest::mouseClick(s.dialog()->Command2, Qt::LeftButton);
            break;
        case DialogLeft::Escape:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case DialogLeft::CloseButton:
            s.dialog()->close();
            break;
    }
    w.activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), w.Text1);
    // The three ways out other than OK leave the port closed. These rows open it from the File
    // menu, so all four end on line and share the last checks.
    if (left != DialogLeft::Ok) {
        QCOMPARE(w.Label6->text(), QStringLiteral("Status: Off Line"));
        QVERIFY(popUpMenu(w, w.File));
        chooseFromMenu(w.File, w.FileCOMSettings);
        QTRY_VERIFY(s.dialog() && s.dialog()->isVisible());
        QTest::mouseClick(s.dialog()->Command1, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), w.Text1);
    }
    s.receive("OK\r\n");
    QCOMPARE(s.shownText(), QStringLiteral("OK\n"));
    QCOMPARE(w.Label6->text(), QStringLiteral("Status: On Line"));
}

void TestForm1::windowsTakeTheirPlaces() {
    WindowSession s;
    // Places are measured from the corner of the available area, so a panel at the edge of the
    // screen does not shift the expected values.
    const QPoint workArea = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
    // The client area below the menu bar, and the port dialog's frame.
    QCOMPARE(s.window->centralWidget()->mapToGlobal(QPoint(0, 0)), workArea + QPoint(19, 49));
    QCOMPARE(s.window->centralWidget()->size(), QSize(600, 422));
    QCOMPARE(s.dialog()->frameGeometry().topLeft(), workArea + QPoint(43, 130));
}

// Each row's name is also the object name that the test looks up, so renaming a widget means
// changing its row.
void TestForm1::captionsAndAccessKeys_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");  // an F-key, for the menu items that have one

    const QList<std::pair<const char*, const char*>> menus = {
        {"File", "&File"},
        {"FileOpenLog", "&Open Logfile"},
        {"FileCloseLog", "&Close Logfile"},
        {"FileCOMSettings", "CO&M Settings"},
        {"FileExit", "E&xit"},
        {"Edit", "&Edit"},
        {"EditCopy", "&Copy"},
        {"EditClear", "Clea&r"},
        {"EditPaste", "&Paste"},
        {"EditUserMacros", "&User Macros"},
        {"View", "&View"},
        {"ViewPlayerList", "&Player List"},
        {"ViewRoomInfo", "&Room Info"},
        {"ViewPicture", "Pi&cture"},
        {"ViewDirections", "&Directions"},
        {"ViewTimer", "&Timer"},
        {"Game", "&Game"},
        {"GameConnect", "&Connect"},
        {"GameInit", "&Initialize"},
        {"GameQuit", "&QUIT Game"},
        {"Help", "&Help"},
        {"HelpAbout", "&About"},
        {"Command13_0", "&Players"},
        {"Command13_1", "&Room"},
        {"Command13_2", "&Direction"},
        {"Command13_3", "Open&Log"},
        {"Command13_4", "Pi&cture"},
        {"Command13_5", "WHO"},
        {"Command13_6", ""},
        {"Command13_7", "GoHo&me"},
        {"Command13_8", "&QUIT"},
        {"Command1_0", "&N"},
        {"Command1_1", "&S"},
        {"Command1_2", "E&a"},
        {"Command1_3", "&W"},
        {"Command1_4", "NW"},
        {"Command1_5", "NE"},
        {"Command1_6", "SE"},
        {"Command1_7", "SW"},
        {"Command1_8", "&Up"},
        {"Command1_9", "&Down"},
        {"Command1_10", "&In"},
        {"Command1_11", "&Out"},
        {"Command1_12", "Hide Con&trol"},
        {"Command29", "Send"},
        // From the settings file's [User Keys]; the others keep their design captions.
        {"Command14_0", "&North"},
        {"Command14_1", "User &2"},
        {"Command14_7", "User &8"},
        {"Command14_8", "Last"},
    };
    const QMap<QString, QKeySequence> fKeys = {{QStringLiteral("GameConnect"), Qt::Key_F2},
                                               {QStringLiteral("GameInit"), Qt::Key_F3},
                                               {QStringLiteral("EditUserMacros"), Qt::Key_F4}};
    // A name that is not in the map gives an empty key sequence, so FileExit, for example, is
    // expected to have no shortcut.
    for (const auto& [name, caption] : menus) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption)
                            << fKeys.value(QString::fromLatin1(name));
    }
    QTest::newRow("none1") << QStringLiteral("none1") << QString(40, QLatin1Char(' '))
                           << QKeySequence();
    QTest::newRow("none") << QStringLiteral("none") << QString(26, QLatin1Char(' '))
                          << QKeySequence();
}

// Looks the name up as a button, then as a menu, then as a menu item; a name that is none of these
// fails the test. The shortcut column is compared only for items.
void TestForm1::captionsAndAccessKeys() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);

    // Gives captions to user keys 0 and 8 only, so the rows for Command14_1 and Command14_7 show
    // that keys without an entry keep theirs.
    WindowSession s({}, "[User Keys]\r\n0,&North\r\n8,Last\r\n\r\n");
    Form1& w = *s.window;
    if (auto* button = w.findChild<QPushButton*>(name)) {
        QCOMPARE(button->text(), caption);
        // The access key is what the caption marks with "&".
        QCOMPARE(button->shortcut(), QKeySequence::mnemonic(caption));
        return;
    }
    if (auto* menu = w.findChild<QMenu*>(name)) {
        QCOMPARE(menu->title(), caption);
        QCOMPARE(menu->menuAction()->text(), caption);
        return;
    }
    auto* item = w.findChild<QAction*>(name);
    QVERIFY2(item, qPrintable(name));
    QCOMPARE(item->text(), caption);
    QCOMPARE(item->shortcut(), shortcut);
}

void TestForm1::altKeysOpenTheMenus_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("key");

    QTest::newRow("File") << QStringLiteral("File") << int(Qt::Key_F);
    QTest::newRow("Edit") << QStringLiteral("Edit") << int(Qt::Key_E);
    QTest::newRow("View") << QStringLiteral("View") << int(Qt::Key_V);
    QTest::newRow("Game") << QStringLiteral("Game") << int(Qt::Key_G);
    QTest::newRow("Help") << QStringLiteral("Help") << int(Qt::Key_H);
}

void TestForm1::altKeysOpenTheMenus() {
    QFETCH(QString, menu);
    QFETCH(int, key);

    WindowSession s;
    s.openAtStartUp();
    s.window->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
    QTest::keyClick(s.window->Text1, Qt::Key(key), Qt::AltModifier);
    auto* opened = s.window->findChild<QMenu*>(menu);
    QTRY_VERIFY(opened->isVisible());
    // Closes the popup again so that it is not still open when the window is destroyed.
    QTest::keyClick(opened, Qt::Key_Escape);
}

void TestForm1::lineSettingsReachTheDevice_data() {
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<bool>("twoStopBits");
    QTest::addColumn<speed_t>("speed");

    // Only the speed and the stop bits can be read back: a pseudo-terminal always reports eight
    // data bits and no parity, whatever was set.
    QTest::newRow("300") << 0 << false << speed_t{B300};
    QTest::newRow("1200") << 1 << false << speed_t{B1200};
    QTest::newRow("2400") << 2 << false << speed_t{B2400};
    QTest::newRow("9600") << 3 << false << speed_t{B9600};
    QTest::newRow("19200") << 4 << false << speed_t{B19200};
    QTest::newRow("9600, two stop bits") << 3 << true << speed_t{B9600};
}

void TestForm1::lineSettingsReachTheDevice() {
    QFETCH(int, speedIndex);
    QFETCH(bool, twoStopBits);
    QFETCH(speed_t, speed);

    WindowSession s;
    QTest::mouseClick(s.dialog()->Option2[speedIndex], Qt::LeftButton);
    if (twoStopBits) {
        QTest::mouseClick(s.dialog()->Option5[1], Qt::LeftButton);
    }
    QTest::mouseClick(s.dialog()->Command1, Qt::LeftButton);
    QCOMPARE(s.window->session().sessionState(), SessionState::PortOpen);

    termios settings{};
    // Terminal settings belong to the device and not to one descriptor, so the test's own
    // descriptor shows what the program set through another.
    QCOMPARE(::tcgetattr(s.line.deviceDescriptor(), &settings), 0);
    QCOMPARE(::cfgetospeed(&settings), speed);
    QCOMPARE(::cfgetispeed(&settings), speed);
    // CSTOPB set means two stop bits, clear means one.
    QCOMPARE((settings.c_cflag & CSTOPB) != 0, twoStopBits);
}

// The test class is declared in this source file, so the code moc generates for it has to be
// included after the class.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
