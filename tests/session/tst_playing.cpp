/*
 * Drives the main window as a player does, with keys, clicks, menus and text written from the
 * server's end of a test line, and checks the bytes sent, the captions and the output box. Most
 * tests start from OpenSession, which opens the line and puts the focus in the input line. Output
 * pauses while the box has the focus, so the order of clicks between Text2 and Text1 matters
 * throughout. Tests that count seconds stop Timer1 and call tick() themselves, which makes the
 * counts exact. Checks that nothing was sent have to wait a moment before they can pass.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <limits>

#include "characters/form5.h"
#include "macros/form6.h"
#include "player_actions.h"
#include "session_fixture.h"
#include "text_fit.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
Q_DECLARE_METATYPE(tavolin::WhoMode)

namespace {

// A session whose line is open, the modem string taken off the line.
struct OpenSession : WindowSession {
    // `ready` takes the session past Initialize, after which ordinary commands count as awaiting a
    // reply. Without it the line is merely open: commands still go out but are not counted.
    explicit OpenSession(bool ready, const QByteArray& moreSettings = {})
        : WindowSession({}, moreSettings) {
        if (ready) {
            makeReady();
        } else {
            openAtStartUp();
        }
        focusInputLine();
    }

    // Replaces whatever the input line holds and then presses a single key, Enter unless told
    // otherwise. setPlainText() leaves the caret at the start, so it is moved to the end, where
    // typing would have left it.
    void type(const QString& text, Qt::Key key = Qt::Key_Return) {
        window->Text1->setPlainText(text);
        window->Text1->moveCursor(QTextCursor::End);
        QTest::keyClick(window->Text1, key);
    }

    QByteArray written(qsizetype atLeast) { return line.readAtLeast(atLeast, 2000); }
    // Asks for a single byte with a much shorter limit than written(), because a passing check has
    // to wait the whole limit out. Callers compare the result with an empty array, so stray bytes
    // show up in the failure message.
    QByteArray nothingWritten() { return line.readAtLeast(1, 150); }

    // Sends server text and waits until the program's line has taken it and told of it, so
    // that whatever the program does with what came has been done; the box is brought up to
    // date with it.
    void arrive(const QByteArray& bytes) {
        // The spy has to exist before the bytes go out, or a signal raised while they are being
        // written would be missed.
        QSignalSpy told(&window->line(), &Line::received);
        line.write(bytes);
        // Both conditions are needed. The signal may tell of just the first part of the bytes, and
        // an empty queue alone does not show that the program has reported what it took.
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty() && waitingOnTheLine() == 0, 5000);
        window->refreshOutput();
    }
    // The bytes sent that the program's line has not taken yet.
    int waitingOnTheLine() const {
        // FIONREAD gives the number of bytes queued for reading at the program's end of the line;
        // zero means that it has taken them all.
        int waiting = 0;
        ::ioctl(line.deviceDescriptor(), FIONREAD, &waiting);
        return waiting;
    }

    // Reads the background from the palette instead of from screen pixels, so the result does not
    // depend on the style or on a repaint.
    QColor lagColour() const { return window->Label7->palette().color(QPalette::Window); }
};

// What keeps the lag field from showing its caption at the default size: glyphs cut at its
// edges, or drawn past the status strip's end or over the game time; words dropped without the
// whole caption in the tool tip.
QStringList lagFieldFaults(const Form1& window) {
    const LagLabel* lag = window.Label7;
    const QRect strip = window.Image1->geometry();
    const int gameTimeEnd = window.Label3->geometry().right();
    // The allowed room starts one pixel after the game time and ends on the strip's last pixel.
    // With the game time ending at 199 and the strip at 499, it starts at 200 and is 300 wide, and
    // 200 + 300 - 1 = 499.
    QStringList faults =
        inkOutside(lag, QRect(gameTimeEnd + 1, strip.top(), strip.right() - gameTimeEnd, 1));
    // The ink check above looks at the drawn glyphs; this one looks at the field itself, which may
    // not leave the strip or touch the game time even where its text happens to fit.
    if (lag->geometry().right() > strip.right() || lag->geometry().left() <= gameTimeEnd) {
        faults << QStringLiteral("the lag field lies at %1..%2, the room %3..%4")
                      .arg(lag->geometry().left())
                      .arg(lag->geometry().right())
                      .arg(gameTimeEnd + 1)
                      .arg(strip.right());
    }
    const QString caption = lag->caption();
    // A text that differs from the caption passes on two conditions together: it is one of the
    // short forms made from that caption, and the tool tip holds the caption in full.
    if (lag->text() != caption &&
        (!lag_meter::captionForms(caption).contains(lag->text()) || lag->toolTip() != caption)) {
        faults << QStringLiteral("\"%1\" shows as \"%2\"").arg(caption, lag->text());
    }
    return faults;
}

// A real click at the character position `position` of `box`.
void clickInto(QPlainTextEdit* box, int position, Qt::MouseButton button = Qt::LeftButton) {
    // cursorRect() answers in viewport coordinates, which is why the click goes to the viewport
    // and not to the box. The position must be scrolled into view beforehand, or the point falls
    // outside the visible area.
    QTextCursor at(box->document());
    at.setPosition(position);
    QTest::mouseClick(box->viewport(), button, {}, box->cursorRect(at).center());
}

// Selects the characters `from`..`to` of `box` with a real mouse drag.
void dragSelect(QPlainTextEdit* box, int from, int to) {
    // The point is worked out anew for each mouse step, so if the press shifts the view, the move
    // and the release still aim at the right character. Both ends have to be visible.
    auto pointAt = [box](int position) {
        QTextCursor at(box->document());
        at.setPosition(position);
        return box->cursorRect(at).center();
    };
    QTest::mousePress(box->viewport(), Qt::LeftButton, {}, pointAt(from));
    // The move between press and release is what extends the selection; `to` is the caret position
    // after the last selected character, so 4 to 14 selects ten characters.
    QTest::mouseMove(box->viewport(), pointAt(to));
    QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, pointAt(to));
}

// Whether the box's rows and its scroll bar in the window are what they draw afresh: rows
// scrolled rather than drawn again must land where a full drawing puts them.
bool boxOnScreenIsCurrent(Form1& window) {
    // Pending layout and paint events are delivered first; otherwise the grab from the screen
    // could show the state before the last refresh and differ for that reason alone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (QWidget* part :
         {window.Text2->viewport(), static_cast<QWidget*>(window.Text2->verticalScrollBar())}) {
        const QPoint at = part->mapTo(&window, QPoint(0, 0));
        // This image is taken from the window as displayed, while part->grab() below makes the
        // widget draw itself again. Both are converted to the same format, since images of
        // different formats may not compare equal.
        const QImage shown =
            window.screen()
                ->grabWindow(window.winId(), at.x(), at.y(), part->width(), part->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = part->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A grab that fails gives a null image, which counts as not current, so a screen that
        // cannot be read does not let the check pass.
        if (shown.isNull() || shown != fresh) {
            return false;
        }
    }
    return true;
}

// The row at the top of the box, as the user sees it.
QString topRowShown(const QPlainTextEdit* box) {
    // The text is that of the whole block. For a long line wrapped over two rows the result is the
    // same whichever of them is at the top.
    return box->cursorForPosition(QPoint(0, 0)).block().text();
}

enum class FocusAway { EditMenu, OtherWindow, ContextMenu };

// Background of the lag field for waits below 30 ticks, from 30 on and from 60 on, as the rows of
// lagMeter_data() set out.
const QColor Grey(192, 192, 192);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);

}  // namespace

// The macro specialises a Qt template and so has to stand outside the unnamed namespace, after the
// enum it names.
Q_DECLARE_METATYPE(FocusAway)

class TestPlaying : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function and again before each of its data rows, so
    // the check on warnings is set up anew for every run.
    void init() { failOnUnexpectedWarnings(); }
    void inputLine_data();
    void inputLine();
    void portClosedSendsNothingAndEmptiesTheLine();
    void escapeClearsWithoutSending();
    void upAndDownRecallSentLines();
    void outputPausesWhileTheBoxHasTheFocus();
    void pauseHoldsWhileTheFocusIsAway_data();
    void pauseHoldsWhileTheFocusIsAway();
    void refreshKeepsTheUserSelection();
    void longPauseLosesNothing();
    void boxFollowsTheEndOnScreen_data();
    void boxFollowsTheEndOnScreen();
    void editMenuCopiesClearsAndPastes();
    void pastedTextGoesOutAsTheClipboardHeldIt_data();
    void pastedTextGoesOutAsTheClipboardHeldIt();
    void lagMeter_data();
    void lagMeter();
    void longestWaitsShowWhole_data();
    void longestWaitsShowWhole();
    void clickOnTheLagStopsTheCount();
    void gameClock_data();
    void gameClock();
    void clockOffAndOnStartsAgain();
    void buttons_data();
    void buttons();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void directionPadShowsAndHides();
    void checkMarkOutlivesQuit();
};

// `pending` is the number of commands still owed a reply. A typed who or WHO is not counted there
// but sets the list mode and the status instead, before Initialize as well; other lines count as
// one once the session is ready, and an empty Enter does not count.
void TestPlaying::inputLine_data() {
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pending");
    QTest::addColumn<WhoMode>("whoMode");
    QTest::addColumn<QString>("status");

    const QString onLine = QStringLiteral("Status: On Line");
    const QString gettingInfo = QStringLiteral("Status: *Getting Player Info*");
    QTest::newRow("empty Enter") << true << QString() << QByteArray("\r") << 0 << WhoMode::None
                                 << onLine;
    QTest::newRow("command before Initialize is not counted")
        << false << QStringLiteral("look") << QByteArray("look\r") << 0 << WhoMode::None << onLine;
    QTest::newRow("command after Initialize is counted")
        << true << QStringLiteral("look") << QByteArray("look\r") << 1 << WhoMode::None << onLine;
    QTest::newRow("who") << true << QStringLiteral("who") << QByteArray("who\r") << 0
                         << WhoMode::RoomList << gettingInfo;
    QTest::newRow("WHO") << true << QStringLiteral("WHO") << QByteArray("WHO\r") << 0
                         << WhoMode::FullList << gettingInfo;
    QTest::newRow("who before Initialize") << false << QStringLiteral("who") << QByteArray("who\r")
                                           << 0 << WhoMode::RoomList << gettingInfo;
    QTest::newRow("who with a space is an ordinary command")
        << true << QStringLiteral("who ") << QByteArray("who \r") << 1 << WhoMode::None << onLine;
    QTest::newRow("Who is an ordinary command")
        << true << QStringLiteral("Who") << QByteArray("Who\r") << 1 << WhoMode::None << onLine;
    // The accented e becomes the byte 0xE9, the euro sign 0x80, and the last letter, which the set
    // lacks, a question mark. The byte literal is split after \x80 because a hex escape would
    // otherwise take in the 5 that follows.
    QTest::newRow("text goes out in the Windows character set")
        << true << QStringLiteral("say caf\u00e9 \u20ac5 \u0101")
        << QByteArray(
               "say caf\xe9 \x80"
               "5 ?\r")
        << 1 << WhoMode::None << onLine;
}

void TestPlaying::inputLine() {
    QFETCH(bool, ready);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, pending);
    QFETCH(WhoMode, whoMode);
    QFETCH(QString, status);

    OpenSession s(ready);
    s.type(text);
    // Reading the expected bytes off the line here also matters for nothingWritten() below, which
    // then sees just what was sent beyond them.
    QCOMPARE(s.written(bytes.size()), bytes);
    QCOMPARE(s.window->session().PendingReplies(), pending);
    QCOMPARE(s.window->session().WhoMode(), whoMode);
    QCOMPARE(s.window->Label6->text(), status);
    QVERIFY(s.window->Text1->toPlainText().isEmpty());
    // The focus has to remain in the input line after sending, so that the next command can be
    // typed at once.
    QCOMPARE(QApplication::focusWidget(), s.window->Text1);
    QCOMPARE(s.nothingWritten(), QByteArray());  // nothing echoed, nothing more sent
    QVERIFY(s.window->outputModel().text().isEmpty());
}

void TestPlaying::portClosedSendsNothingAndEmptiesTheLine() {
    // Built on WindowSession directly, because OpenSession would open the line and this test needs
    // it closed.
    WindowSession s;
    s.dialog()->Command2->click();
    s.window->Text1->setPlainText(QStringLiteral("look"));
    s.window->Command29->click();
    QVERIFY(s.window->Text1->toPlainText().isEmpty());
    // A command that could not go out must not be counted, or the lag meter would wait for a reply
    // that cannot come.
    QCOMPARE(s.window->session().PendingReplies(), 0);
    QCOMPARE(s.line.readAtLeast(1, 150), QByteArray());
}

void TestPlaying::escapeClearsWithoutSending() {
    OpenSession s(true);
    // type() presses Escape here in place of Enter, with the text already in the line.
    s.type(QStringLiteral("kill dragon"), Qt::Key_Escape);
    QVERIFY(s.window->Text1->toPlainText().isEmpty());
    QCOMPARE(s.nothingWritten(), QByteArray());
}

void TestPlaying::upAndDownRecallSentLines() {
    OpenSession s(true);
    s.type(QStringLiteral("north"));
    s.type(QStringLiteral("look"));
    // "north\r" is 6 bytes and "look\r" 5, so 11 in all. They are read off here so that the check
    // for silence further down covers nothing but the recalling.
    s.written(11);
    QPlainTextEdit* input = s.window->Text1;
    // Text that was never sent. It has to survive the walk through the sent lines and come back
    // once Down passes the newest of them.
    input->setPlainText(QStringLiteral("draft"));
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->toPlainText(), QStringLiteral("look"));
    // From "look" one press reaches "north"; the second has nothing older to show and must stay
    // there, neither wrapping round nor emptying the line. That is why a single Down afterwards
    // gives "look" again.
    QTest::keyClick(input, Qt::Key_Up);
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->toPlainText(), QStringLiteral("north"));
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(input->toPlainText(), QStringLiteral("look"));
    QTest::keyClick(input, Qt::Key_Down);
    QCOMPARE(input->toPlainText(), QStringLiteral("draft"));
    QCOMPARE(s.nothingWritten(), QByteArray());
    // Two commands were sent and two are owed a reply; recalling lines adds nothing to the count.
    QCOMPARE(s.window->session().PendingReplies(), 2);

    // Inside pasted lines Up moves the caret instead.
    input->setPlainText(QStringLiteral("one\ntwo"));
    // The caret goes to the last line so that Up has a line above it to move to. Had Up recalled a
    // sent line here, the two pasted lines would have been replaced.
    input->moveCursor(QTextCursor::End);
    QTest::keyClick(input, Qt::Key_Up);
    QCOMPARE(input->toPlainText(), QStringLiteral("one\ntwo"));
}

void TestPlaying::outputPausesWhileTheBoxHasTheFocus() {
    OpenSession s(true);
    s.receive("before\r\n");
    // The click gives the box the focus, and this alone starts the pause.
    clickInto(s.window->Text2, 0);
    QTRY_COMPARE(s.window->Label6->text(), QStringLiteral("Status: *** Output Paused ***"));
    QVERIFY(s.window->session().OutputPaused());
    // arrive() returns after the program has taken the bytes and the box has been refreshed, so
    // the unchanged text below shows that the line is held back and not merely late.
    s.arrive("held\r\n");
    QCOMPARE(s.shownText(), QStringLiteral("before\n"));
    // Typing never changes the box; Enter there still sends the input line.
    s.window->Text1->setPlainText(QStringLiteral("look"));
    QTest::keyClicks(s.window->Text2, QStringLiteral("xyz"));
    QTest::keyClick(s.window->Text2, Qt::Key_Return);
    QCOMPARE(s.written(5), QByteArray("look\r"));
    QCOMPARE(s.shownText(), QStringLiteral("before\n"));
    // Sending from within the box does not end the pause, since the focus never left it.
    QVERIFY(s.window->session().OutputPaused());

    // Moving the focus to the input line ends the pause and releases what was held.
    clickInto(s.window->Text1, 0);
    QTRY_COMPARE(s.window->Label6->text(), QStringLiteral("Status: On Line"));
    QVERIFY(!s.window->session().OutputPaused());
    // The held text appears without waiting for anything new to arrive.
    QTRY_COMPARE(s.window->outputModel().text(), QStringLiteral("before\r\nheld\r\n"));
}

// Three ways to take the focus off the box without the player having gone back to the input line.
// In none of them may the pause end.
void TestPlaying::pauseHoldsWhileTheFocusIsAway_data() {
    QTest::addColumn<FocusAway>("away");

    QTest::newRow("Edit menu") << FocusAway::EditMenu;
    QTest::newRow("another window") << FocusAway::OtherWindow;
    QTest::newRow("the box's context menu") << FocusAway::ContextMenu;
}

void TestPlaying::pauseHoldsWhileTheFocusIsAway() {
    QFETCH(FocusAway, away);

    OpenSession s(true);
    Form1& w = *s.window;
    // Emptied first, so that the text found on the clipboard later can have come only from this
    // test's Copy.
    QApplication::clipboard()->clear();
    s.receive("You see a lamp.\r\nand a rope\r\n");
    // In "You see a lamp." position 4 is the s of "see" and position 14 the full stop, so the drag
    // selects the ten characters "see a lamp".
    dragSelect(w.Text2, 4, 14);
    QTRY_COMPARE(w.Label6->text(), QStringLiteral("Status: *** Output Paused ***"));
    QCOMPARE(w.Text2->textCursor().selectedText(), QStringLiteral("see a lamp"));

    // Declared outside the switch so that the window stays open while the held text arrives;
    // inside a case it would be gone before that.
    QWidget other;
    switch (away) {
        case FocusAway::EditMenu:
            QVERIFY(popUpMenu(w, w.Edit));
            break;
        case FocusAway::OtherWindow:
            other.show();
            other.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &other);
            break;
        case FocusAway::ContextMenu:
            // Through the window, so that the right click becomes a context menu as on screen.
            QTest::mouseClick(w.windowHandle(), Qt::RightButton, {},
                              w.Text2->viewport()->mapTo(&w, w.Text2->cursorRect().center()));
            QTRY_VERIFY(QApplication::activePopupWidget());
            break;
    }
    // The text comes in while the focus is elsewhere, which is the moment at which a pause tied to
    // the bare focus would let it through.
    s.arrive("held\r\n");
    QCOMPARE(s.shownText(), QStringLiteral("You see a lamp.\nand a rope\n"));
    QCOMPARE(w.Label6->text(), QStringLiteral("Status: *** Output Paused ***"));
    QVERIFY(w.session().OutputPaused());

    // Undoes the step away. The other window gives way and the box must get its focus back by
    // itself, while the context menu is closed with Escape. The Edit menu is left open, as it is
    // needed next.
    if (away == FocusAway::OtherWindow) {
        w.activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), w.Text2);
    } else if (away == FocusAway::ContextMenu) {
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // In the Edit menu case the menu is still up from the switch above; in the other two it is
    // opened here, so chooseFromMenu() finds it open each time.
    if (away != FocusAway::EditMenu) {
        QVERIFY(popUpMenu(w, w.Edit));
    }
    QVERIFY(w.EditCopy->isEnabled());
    chooseFromMenu(w.Edit, w.EditCopy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("see a lamp"));
    // Once the menu has closed, the focus returns to the box and not to the input line, so the
    // pause goes on after copying too.
    QTRY_COMPARE(QApplication::focusWidget(), w.Text2);
    QCOMPARE(w.Label6->text(), QStringLiteral("Status: *** Output Paused ***"));

    clickInto(w.Text1, 0);
    QTRY_COMPARE(w.Label6->text(), QStringLiteral("Status: On Line"));
    QTRY_VERIFY(s.window->outputModel().text().endsWith(QStringLiteral("held\r\n")));
}

void TestPlaying::refreshKeepsTheUserSelection() {
    OpenSession s(true);
    Form1& w = *s.window;
    // Enough lines to make the box scroll, and to bring it near its line bound so that the rows
    // added later push the first ones out.
    for (int i = 0; i < 60; ++i) {
        s.line.write("filler " + QByteArray::number(i) + "\r\n");
    }
    s.receive("You see a lamp.\r\n");
    w.Text2->verticalScrollBar()->setValue(0);
    // The index in the shown text serves as a document position, because a line break is one
    // character in both.
    const int lamp = static_cast<int>(s.shownText().indexOf(QStringLiteral("see a lamp")));
    // The lamp line is the newest, so the view goes to the end before the drag, which needs both
    // ends of the selection visible.
    w.Text2->verticalScrollBar()->setValue(w.Text2->verticalScrollBar()->maximum());
    dragSelect(w.Text2, lamp, lamp + 10);
    // Ends the pause but leaves the selection in the box. From here on the selection alone has to
    // keep the view where it is.
    clickInto(w.Text1, 0);
    QTRY_COMPARE(w.Label6->text(), QStringLiteral("Status: On Line"));
    const QString topRow = w.Text2->cursorForPosition(QPoint(0, 0)).block().text();

    // New rows at the end and old ones leaving the top move neither the selection nor the view.
    for (int i = 0; i < 20; ++i) {
        s.line.write("more " + QByteArray::number(i) + "\r\n");
    }
    s.receive("last\r\n");
    QVERIFY(s.shownText().endsWith(QStringLiteral("last\n")));
    // With "filler 0" gone, rows have left the top and positions in the document have shifted, so
    // the two checks that follow do test that selection and view are carried along.
    QVERIFY(!s.shownText().startsWith(QStringLiteral("filler 0\n")));
    QCOMPARE(w.Text2->textCursor().selectedText(), QStringLiteral("see a lamp"));
    QCOMPARE(w.Text2->cursorForPosition(QPoint(0, 0)).block().text(), topRow);

    // Once the selection is gone the box follows the end again.
    clickInto(w.Text2, 0);
    clickInto(w.Text1, 0);
    QTRY_VERIFY(!w.session().OutputPaused());
    s.receive("newest\r\n");
    QCOMPARE(w.Text2->verticalScrollBar()->value(), w.Text2->verticalScrollBar()->maximum());
}

// Colour and number of lines vary how the box is brought up to date: one row at a time, formatted
// rows, and several rows in a single refresh.
void TestPlaying::boxFollowsTheEndOnScreen_data() {
    QTest::addColumn<QByteArray>("colour");
    QTest::addColumn<int>("linesAtOnce");

    QTest::newRow("plain, a line at a time") << QByteArray() << 1;
    QTest::newRow("coloured, a line at a time") << QByteArray("\x1b[1;31m") << 1;
    QTest::newRow("plain, lines together") << QByteArray() << 3;
}

void TestPlaying::boxFollowsTheEndOnScreen() {
    QFETCH(QByteArray, colour);
    QFETCH(int, linesAtOnce);

    OpenSession s(true);
    Form1& w = *s.window;
    QScrollBar* bar = w.Text2->verticalScrollBar();
    auto lines = [&](int from, int count) {
        QByteArray bytes;
        for (int i = from; i < from + count; ++i) {
            // Now and then a line longer than the box is wide, taking two of its rows.
            const QByteArray text = "line " + QByteArray::number(i) +
                                    (i % 7 == 1 ? " " + QByteArray(130, 'w') : QByteArray());
            bytes += (i % 2 == 0 ? colour : QByteArray()) + text + "\x1b[0m\r\n";
        }
        return bytes;
    };
    // Past the box's line bound, so that rows leave the top while it follows the end.
    int next = 0;
    for (; next < 120; next += linesAtOnce) {
        s.receive(lines(next, linesAtOnce));
        QCOMPARE(bar->value(), bar->maximum());
        // Checked after each step, so that a row left wrong by scrolling is caught when it appears
        // and the message names the step.
        QVERIFY2(boxOnScreenIsCurrent(w), qPrintable(QStringLiteral("after line %1").arg(next)));
    }
    // Without this the checks in the loop could pass for nothing: in a box that never scrolls,
    // value and maximum are both 0.
    QVERIFY(bar->maximum() > 0);
    QVERIFY(s.shownText().endsWith(QStringLiteral("line %1\n").arg(next - 1)));
    QVERIFY(!s.shownText().startsWith(QStringLiteral("line 0\n")));

    // While the player reads, the view does not move; the held lines come when the focus leaves.
    clickInto(w.Text2, w.Text2->cursorForPosition(QPoint(0, 0)).position());
    QTRY_VERIFY(w.session().OutputPaused());
    const QString top = topRowShown(w.Text2);
    const int held = bar->value();
    // Ten lines, 120 to 129, are held back. `next` is not advanced until they have been shown,
    // hence next + 9 for the last of them below.
    s.arrive(lines(next, 10));
    QCOMPARE(bar->value(), held);
    QCOMPARE(topRowShown(w.Text2), top);
    QVERIFY(boxOnScreenIsCurrent(w));

    clickInto(w.Text1, 0);
    QTRY_VERIFY(s.shownText().endsWith(QStringLiteral("line %1\n").arg(next + 9)));
    // The refresh is called directly so that the scroll position and the screen are compared after
    // the box has caught up with the text.
    w.refreshOutput();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(boxOnScreenIsCurrent(w));
    next += 10;

    // A selection held after the focus left keeps the view too, while rows leave the top.
    const int from = w.Text2->cursorForPosition(QPoint(0, 0)).position();
    // Four characters in the top row are enough to hold the view. The next click ends the pause,
    // so new lines enter the box while the selection stays.
    dragSelect(w.Text2, from, from + 4);
    clickInto(w.Text1, 0);
    QTRY_VERIFY(!w.session().OutputPaused());
    const QString selectedTop = topRowShown(w.Text2);
    // `next` goes on from 130, so five rounds add lines up to 134 or, three at a time, up to 144.
    // The row at the top must stay the same after each round.
    for (int i = 0; i < 5; ++i, next += linesAtOnce) {
        s.receive(lines(next, linesAtOnce));
        QCOMPARE(topRowShown(w.Text2), selectedTop);
        QVERIFY(boxOnScreenIsCurrent(w));
    }
    // The view stood still, but the new lines are in the box all the same; they are looked for in
    // its whole text, not in the visible part.
    QVERIFY(s.shownText().contains(QStringLiteral("line %1").arg(next - 1)));
}

void TestPlaying::longPauseLosesNothing() {
    OpenSession s(true);
    // The box is still empty, so it is given the focus directly instead of by a click on some
    // character.
    s.window->Text2->setFocus();
    QTRY_VERIFY(s.window->session().OutputPaused());

    QByteArray flood;
    // Over 4 MiB of numbered lines, meant to be more than the program and the line's own buffers
    // take in during a pause.
    for (int i = 0; flood.size() < 4 * 1024 * 1024; ++i) {
        flood += "flood line " + QByteArray::number(i) + "\r\n";
    }
    flood += "the end\r\n";
    // While paused the program holds a bounded amount; the line refuses the rest.
    qsizetype accepted = 0;
    // The line is expected to stop accepting bytes, so the loop cannot end by finishing the flood;
    // the time limit is what ends it.
    QDeadlineTimer patience(1000);
    while (!patience.hasExpired() && accepted < flood.size()) {
        // Written straight to the server's end, because the test needs to know how much was
        // accepted. A call may take fewer bytes than offered, or fail when the line is full; then
        // `accepted` stays as it is and the same bytes are offered again.
        const ssize_t n =
            ::write(s.line.peerDescriptor(), flood.constData() + accepted,
                    static_cast<size_t>(std::min<qsizetype>(65536, flood.size() - accepted)));
        if (n > 0) {
            accepted += n;
        }
        // Gives the program its turn to read in between. Without it the line would fill up simply
        // because nobody was reading, which would prove nothing about the pause.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Bytes left over show that the program stopped reading instead of storing the whole flood in
    // memory.
    QVERIFY(accepted < flood.size());
    QVERIFY(s.window->outputModel().text().isEmpty());

    s.window->Text1->setFocus();
    // Goes on with the first byte that was not accepted, so that the program sees the flood
    // without a gap or a repeat.
    s.line.write(flood.mid(accepted));
    QTRY_VERIFY(s.window->outputModel().text().endsWith(QStringLiteral("the end\r\n")));
    const QString text = s.window->outputModel().text();
    // The numbering starts at 0, so the last line bears the count minus one. The check covers the
    // end of the text, where the held part and the late part have come together in order.
    QVERIFY(text.endsWith(
        QStringLiteral("flood line %1\r\nthe end\r\n").arg(flood.count("flood line") - 1)));
}

void TestPlaying::editMenuCopiesClearsAndPastes() {
    OpenSession s(true);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    s.receive("You see a lamp.\r\nand a rope\r\n");

    // With no selection and an empty clipboard, none of the three entries has anything to work on.
    openMenu(*s.window, s.window->Edit);
    QVERIFY(!s.window->EditCopy->isEnabled());
    QVERIFY(!s.window->EditPaste->isEnabled());
    QVERIFY(!s.window->EditClear->isEnabled());

    QTextCursor selection = s.window->Text2->textCursor();
    // In the shown text position 10 is the l of "lamp." and 21 lies just after the a of "and a".
    // The selection is 11 characters long and crosses a line break, which counts as one.
    selection.setPosition(10);
    selection.setPosition(21, QTextCursor::KeepAnchor);
    s.window->Text2->setTextCursor(selection);
    openMenu(*s.window, s.window->Edit);
    QVERIFY(s.window->EditCopy->isEnabled());
    s.window->EditCopy->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("lamp.\nand a"));
    // Copy drops the selection and puts the caret at its start, position 10, not at its end.
    QVERIFY(!s.window->Text2->textCursor().hasSelection());
    QCOMPARE(s.window->Text2->textCursor().position(), 10);

    openMenu(*s.window, s.window->Edit);
    QVERIFY(s.window->EditPaste->isEnabled());
    QVERIFY(s.window->EditClear->isEnabled());
    s.window->EditPaste->trigger();
    QCOMPARE(s.window->Text1->toPlainText(), QStringLiteral("lamp.\nand a"));
    // The caret stands after the 11 pasted characters, ready for more typing. Although the text
    // holds a line break, nothing is sent before Enter is pressed.
    QCOMPARE(s.window->Text1->textCursor().position(), 11);
    QCOMPARE(s.nothingWritten(), QByteArray());

    s.window->EditClear->trigger();
    QVERIFY(clipboard->text().isEmpty());
    // Checked without opening the menu again, so both entries have to be disabled as soon as the
    // clipboard has been emptied.
    QVERIFY(!s.window->EditPaste->isEnabled());
    QVERIFY(!s.window->EditClear->isEnabled());
}

// The input box keeps one kind of line break of its own, so LF, CR LF and a lone CR look alike
// once pasted. The rows require that each still goes out as it was on the clipboard, by menu or by
// Ctrl+V, and that Enter adds one CR at the end.
void TestPlaying::pastedTextGoesOutAsTheClipboardHeldIt_data() {
    QTest::addColumn<QString>("typedBefore");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("editMenu");  // Edit > Paste, else Ctrl+V in the input line
    QTest::addColumn<QString>("typedAfter");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("LF") << QString() << QStringLiteral("say one\nsay two") << true << QString()
                        << QByteArray("say one\nsay two\r");
    QTest::newRow("CR LF") << QString() << QStringLiteral("say one\r\nsay two") << true << QString()
                           << QByteArray("say one\r\nsay two\r");
    QTest::newRow("lone CR") << QString() << QStringLiteral("say one\rsay two") << true << QString()
                             << QByteArray("say one\rsay two\r");
    QTest::newRow("lone CR with Ctrl+V") << QString() << QStringLiteral("say one\rsay two") << false
                                         << QString() << QByteArray("say one\rsay two\r");
    // The typed part and the pasted part form one line, and the lone CR must survive although the
    // box held text before the paste.
    QTest::newRow("Ctrl+V after typed text") << QStringLiteral("say ") << QStringLiteral("a\rb")
                                             << false << QString() << QByteArray("say a\rb\r");
    // The curly apostrophe becomes 0x92, the ellipsis 0x85 and the euro sign 0x80. The literal is
    // split so that the 5 is not read as part of the hex escape.
    QTest::newRow("Windows character set")
        << QString() << QStringLiteral("say \u2019hi\u2019 \u2026 \u20ac5") << true << QString()
        << QByteArray(
               "say \x92hi\x92 \x85 \x80"
               "5\r");
    QTest::newRow("character outside the set") << QString() << QStringLiteral("say \u0101!") << true
                                               << QString() << QByteArray("say ?!\r");
    // QPlainTextEdit::toPlainText() turns a non-breaking space into an ordinary one, so a line
    // taken from there would send 0x20 where 0xA0 is expected.
    QTest::newRow("non-breaking space")
        << QString() << QStringLiteral("a\u00a0b") << true << QString()
        << QByteArray(
               "a\xa0"
               "b\r");
    // One typed character is enough to end the match between the box and the clipboard, so the
    // lone CR is not restored and the break goes out as CR LF.
    QTest::newRow("edited after the paste: the box's line break is CR LF")
        << QString() << QStringLiteral("one\rtwo") << true << QStringLiteral("!")
        << QByteArray("one\r\ntwo!\r");
}

void TestPlaying::pastedTextGoesOutAsTheClipboardHeldIt() {
    QFETCH(QString, typedBefore);
    QFETCH(QString, clipboard);
    QFETCH(bool, editMenu);
    QFETCH(QString, typedAfter);
    QFETCH(QByteArray, bytes);

    OpenSession s(false);
    Form1& w = *s.window;
    QApplication::clipboard()->setText(clipboard);
    // For most rows this string is empty and no key is pressed; the same holds for the text typed
    // after the paste.
    QTest::keyClicks(w.Text1, typedBefore);
    if (editMenu) {
        QVERIFY(popUpMenu(w, w.Edit));
        chooseFromMenu(w.Edit, w.EditPaste);
    } else {
        QTest::keyClick(w.Text1, Qt::Key_V, Qt::ControlModifier);
    }
    // After the menu has closed, the focus has to be back in the input line, since the keys that
    // follow are meant for it.
    QTRY_COMPARE(QApplication::focusWidget(), w.Text1);
    QCOMPARE(s.nothingWritten(), QByteArray());
    QTest::keyClicks(w.Text1, typedAfter);
    QTest::keyClick(w.Text1, Qt::Key_Return);
    QCOMPARE(s.written(bytes.size()), bytes);
    QCOMPARE(s.nothingWritten(), QByteArray());
}

// The rows stand on both sides of each limit: 29 is still grey and 30 yellow, 59 still yellow and
// 60 red. With no tick at all the caption carries no number.
void TestPlaying::lagMeter_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("words");  // the colour as a screen reader says it

    const QString normal = QStringLiteral("normal");
    const QString over30 = QStringLiteral("waiting 30 seconds or more");
    const QString over60 = QStringLiteral("waiting 60 seconds or more");
    QTest::newRow("answer before the first tick")
        << 0 << QStringLiteral(" Current Lag:") << Grey << normal;
    QTest::newRow("1") << 1 << QStringLiteral(" Current Lag: 1 secs") << Grey << normal;
    QTest::newRow("29") << 29 << QStringLiteral(" Current Lag: 29 secs") << Grey << normal;
    QTest::newRow("30") << 30 << QStringLiteral(" Current Lag: 30 secs") << Yellow << over30;
    QTest::newRow("59") << 59 << QStringLiteral(" Current Lag: 59 secs") << Yellow << over30;
    QTest::newRow("60") << 60 << QStringLiteral(" Current Lag: 60 secs") << Red << over60;
    QTest::newRow("65") << 65 << QStringLiteral(" Current Lag: 65 secs") << Red << over60;
}

void TestPlaying::lagMeter() {
    QFETCH(int, ticks);
    QFETCH(QString, caption);
    QFETCH(QColor, colour);
    QFETCH(QString, words);

    OpenSession s(true);
    s.window->Timer1.stop();  // the test ticks by hand
    s.type(QStringLiteral("look"));
    QCOMPARE(s.written(5), QByteArray("look\r"));
    // The command sent above is still unanswered, so each tick adds one second to the wait.
    for (int i = 0; i < ticks; ++i) {
        s.window->tick();
    }
    // A screen reader cannot tell the colour, so the same state has to be given in words as the
    // accessible description, with the caption as the name.
    QAccessibleInterface* lag = QAccessible::queryAccessibleInterface(s.window->Label7);
    QCOMPARE(s.window->Label7->caption(), caption);
    QCOMPARE(s.lagColour(), colour);
    QCOMPARE(lag->text(QAccessible::Name), caption);
    QCOMPARE(lag->text(QAccessible::Description), words);
    const QStringList faults = lagFieldFaults(*s.window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

    // The answer turns the label grey again and says so.
    s.receive("[on]\r\n");
    // The caption keeps the last wait after the answer, while the count behind it goes back to 0.
    // After 30 ticks the field still says 30 secs, now on grey.
    QCOMPARE(s.window->Label7->caption(), caption);
    QCOMPARE(s.lagColour(), Grey);
    QCOMPARE(lag->text(QAccessible::Name), caption);
    QCOMPARE(lag->text(QAccessible::Description), QStringLiteral("normal"));
    QCOMPARE(s.window->session().PendingReplies(), 0);
    QCOMPARE(s.window->session().LagSeconds(), 0);
    // With no reply owed, a further tick must neither start a new count nor touch the caption.
    s.window->tick();
    QCOMPARE(s.window->Label7->caption(), caption);
}

void TestPlaying::longestWaitsShowWhole_data() {
    QTest::addColumn<int>("seconds");
    QTest::newRow("a quarter of an hour") << 999;
    QTest::newRow("hours") << 9999;
    QTest::newRow("a day") << 86400;
    // The largest int gives the longest number the caption can be asked to show.
    QTest::newRow("the most the count holds") << std::numeric_limits<int>::max();
}

// However long the wait, the lag field shows it within the status strip at the default size,
// in fewer words where the whole caption does not fit, the whole of it in the tool tip and the
// accessible name.
void TestPlaying::longestWaitsShowWhole() {
    QFETCH(int, seconds);
    OpenSession s(true);
    // The signal is raised directly, as ticking up to such numbers would take far too long. The
    // colour has no bearing on the width, so grey serves for all rows.
    emit s.window->session().lagChanged(lag_meter::caption(seconds), lag_meter::Colour::Grey);
    QCOMPARE(s.window->Label7->caption(), lag_meter::caption(seconds));
    const QStringList faults = lagFieldFaults(*s.window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QAccessibleInterface* lag = QAccessible::queryAccessibleInterface(s.window->Label7);
    QCOMPARE(lag->text(QAccessible::Name), lag_meter::caption(seconds));
}

void TestPlaying::clickOnTheLagStopsTheCount() {
    OpenSession s(true);
    s.window->Timer1.stop();
    s.type(QStringLiteral("look"));
    s.type(QStringLiteral("look"));
    // 31 ticks go just past the limit of 30, so the field is yellow and the click has a colour to
    // reset. Two commands are waiting.
    for (int i = 0; i < 31; ++i) {
        s.window->tick();
    }
    QCOMPARE(s.lagColour(), Yellow);
    QTest::mouseClick(s.window->Label7, Qt::LeftButton);
    // One click writes off all the replies owed, here two, not just one of them.
    QCOMPARE(s.window->session().PendingReplies(), 0);
    QCOMPARE(s.lagColour(), Grey);
    s.window->tick();
    // The tick after the click leaves 31 in place: the caption is kept and the count has stopped.
    QCOMPARE(s.window->Label7->caption(), QStringLiteral(" Current Lag: 31 secs"));

    // Commands typed before Initialize never start the meter; QUIT resets it.
    s.type(QStringLiteral("look"));
    s.window->tick();
    // The new wait starts from nothing, so the first tick gives 1 and not 32.
    QCOMPARE(s.window->session().LagSeconds(), 1);
    s.window->GameQuit->trigger();
    QCOMPARE(s.window->session().PendingReplies(), 0);
    // QUIT took the session out of its ready state, so this command is not counted and the tick
    // after it leaves the wait at 0.
    s.type(QStringLiteral("look"));
    s.window->tick();
    QCOMPARE(s.window->session().LagSeconds(), 0);
}

void TestPlaying::gameClock_data() {
    QTest::addColumn<int>("hours");  // where the clock stands before the ticks
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("caption");

    QTest::newRow("just switched on") << 0 << 0 << 0 << QStringLiteral("Game Time: 00:00");
    QTest::newRow("59 ticks") << 0 << 0 << 59 << QStringLiteral("Game Time: 00:00");
    QTest::newRow("60 ticks") << 0 << 0 << 60 << QStringLiteral("Game Time: 00:01");
    QTest::newRow("60 minutes") << 0 << 0 << 3600 << QStringLiteral("Game Time: 01:00");
    // Starts at 99:59 to spare 359,940 ticks. The hours must grow to three digits and not wrap
    // back to 00.
    QTest::newRow("100 hours") << 99 << 59 << 60 << QStringLiteral("Game Time: 100:00");
}

void TestPlaying::gameClock() {
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, ticks);
    QFETCH(QString, caption);

    OpenSession s(false);
    s.window->Timer1.stop();
    s.window->ViewTimer->trigger();
    QVERIFY(s.window->ViewTimer->isChecked());
    // Set after the clock has been switched on, because switching on starts it at 00:00 and would
    // overwrite them.
    s.window->session().clock().ClockHours = hours;
    s.window->session().clock().ClockMinutes = minutes;
    for (int i = 0; i < ticks; ++i) {
        s.window->tick();
    }
    QCOMPARE(s.window->Label3->text(), caption);
}

void TestPlaying::clockOffAndOnStartsAgain() {
    OpenSession s(false);
    s.window->Timer1.stop();
    QCOMPARE(s.window->Label3->text(), QStringLiteral("Game Time: hh:mm"));
    s.window->ViewTimer->trigger();
    // 150 ticks are 2 minutes and 30 seconds. The half minute left over is there for the last part
    // of this test.
    for (int i = 0; i < 150; ++i) {
        s.window->tick();
    }
    QCOMPARE(s.window->Label3->text(), QStringLiteral("Game Time: 00:02"));
    s.window->ViewTimer->trigger();
    QVERIFY(!s.window->ViewTimer->isChecked());
    QCOMPARE(s.window->Label3->text(), QStringLiteral("Game Time: hh:mm"));
    // A value of -1 in ClockSeconds marks the clock as off, which is why the tick that follows
    // leaves the caption alone.
    QCOMPARE(s.window->session().clock().ClockSeconds, -1);
    s.window->tick();
    QCOMPARE(s.window->Label3->text(), QStringLiteral("Game Time: hh:mm"));
    s.window->ViewTimer->trigger();
    QCOMPARE(s.window->Label3->text(), QStringLiteral("Game Time: 00:00"));
    // Had the 30 seconds from the first run been kept, the thirtieth tick would already show
    // 00:01. Still 00:00 after 59 ticks means that the seconds started afresh too.
    for (int i = 0; i < 59; ++i) {
        s.window->tick();
    }
    QCOMPARE(s.window->Label3->text(), QStringLiteral("Game Time: 00:00"));
}

void TestPlaying::buttons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pending");
    QTest::addColumn<WhoMode>("whoMode");

    // A word's place in this list is the number in its button's name: "nw" is at index 4 and so
    // belongs to Command1_4. The order must follow the buttons.
    const QList<QByteArray> words = {"north", "south", "east", "west", "nw", "ne",
                                     "se",    "sw",    "up",   "down", "in", "out"};
    for (int i = 0; i < words.size(); ++i) {
        QTest::addRow("pad %s", words[i].constData())
            << QStringLiteral("Command1_%1").arg(i) << words[i] + '\r' << 1 << WhoMode::None;
    }
    QTest::newRow("Hide Control") << QStringLiteral("Command1_12") << QByteArray() << 0
                                  << WhoMode::None;
    // The list buttons count as one reply owed, unlike the same words typed in the input line,
    // which count as none in inputLine_data().
    QTest::newRow("Players") << QStringLiteral("Command13_0") << QByteArray("who\r") << 1
                             << WhoMode::RoomList;
    QTest::newRow("WHO") << QStringLiteral("Command13_5") << QByteArray("WHO\r") << 1
                         << WhoMode::FullList;
    QTest::newRow("empty button") << QStringLiteral("Command13_6") << QByteArray() << 0
                                  << WhoMode::None;
    // This one does send a command, but no reply is awaited for it.
    QTest::newRow("GoHome") << QStringLiteral("Command13_7") << QByteArray("gohome\r") << 0
                            << WhoMode::None;
}

void TestPlaying::buttons() {
    QFETCH(QString, button);
    QFETCH(QByteArray, bytes);
    QFETCH(int, pending);
    QFETCH(WhoMode, whoMode);

    OpenSession s(true);
    s.window->Command13[2]->click();  // show the pad
    // Takes the focus off the input line, so that the last check shows the click brought it back
    // and not that it had never left.
    s.window->Command29->setFocus();
    auto* pressed = s.window->findChild<QPushButton*>(button);
    QVERIFY(pressed);
    pressed->click();
    // Where nothing is expected, asking for zero bytes would pass at once without waiting, so the
    // timed check for silence is used instead.
    QCOMPARE(bytes.isEmpty() ? s.nothingWritten() : s.written(bytes.size()), bytes);
    QCOMPARE(s.nothingWritten(), QByteArray());
    QCOMPARE(s.window->session().PendingReplies(), pending);
    QCOMPARE(s.window->session().WhoMode(), whoMode);
    if (whoMode != WhoMode::None) {
        QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: *Getting Player Info*"));
        // The count of list lines starts at zero with the request, since nothing of the list has
        // arrived yet.
        QCOMPARE(s.window->session().WhoLineCount(), 0);
    }
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
}

void TestPlaying::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("window");  // the dialog opened from the main window, if any
    QTest::addColumn<QString>("before");  // what the player does first: type, or record a macro
    QTest::addColumn<QString>("focus");   // where Tab takes the focus
    QTest::addColumn<QString>("button");  // the button that Enter presses
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("bytes");

    // Empty strings stand for the main window in the first column and for no preparation in the
    // second.
    const QString main;
    const QString connect = QStringLiteral("Form5");
    const QString macros = QStringLiteral("Form6");
    const QString none;
    const QString type = QStringLiteral("type");
    const int enter = int(Qt::Key_Return);
    const int keypad = int(Qt::Key_Enter);
    auto row = [](const char* name, const QString& window, const QString& before,
                  const QString& focus, const QString& button, int key, const QByteArray& bytes) {
        QTest::newRow(name) << window << before << focus << button << key << bytes;
    };
    // For most rows the focused control is also the one that Enter must press, so its name fills
    // both columns. The password box row uses row() because the two differ there.
    auto buttonRow = [&row](const char* name, const QString& window, const QString& before,
                            const char* button, int key, const QByteArray& bytes) {
        row(name, window, before, QString::fromLatin1(button), QString::fromLatin1(button), key,
            bytes);
    };

    buttonRow("Send", main, none, "Command29", enter, "look\r");
    buttonRow("quick command", main, none, "Command13_7", enter, "gohome\r");
    buttonRow("quick command, keypad Enter", main, none, "Command13_0", keypad, "who\r");
    buttonRow("direction pad", main, none, "Command1_0", enter, "north\r");
    buttonRow("direction pad, keypad Enter", main, none, "Command1_2", keypad, "east\r");
    // Macro1.CMD in the session's directory holds "smile".
    buttonRow("macro key", main, none, "Command14_0", enter, "smile\r");

    // The connect dialog lists Bob with the password pw1; its default button is OK.
    buttonRow("connect: OK", connect, none, "Command1", enter, "connect Bob pw1\r");
    // Empty bytes mean that the button may be pressed but nothing may reach the line.
    buttonRow("connect: Cancel", connect, none, "Command2", enter, {});
    buttonRow("connect: Add", connect, type, "Command3", enter, {});
    buttonRow("connect: Delete, keypad Enter", connect, none, "Command4", keypad, {});
    // A combo box has no use of its own for Enter here, so the key goes on to the dialog's default
    // button.
    row("connect: password box leaves Enter to OK", connect, none, QStringLiteral("Combo2"),
        QStringLiteral("Command1"), enter, "connect Bob pw1\r");
    // User Macros' default button is Record, or Change Key once a name is typed.
    buttonRow("macros: Edit", macros, none, "Command1", enter, {});
    buttonRow("macros: Record", macros, none, "Command2", enter, {});
    buttonRow("macros: QUIT", macros, none, "Command4", keypad, {});
    buttonRow("macros: QUIT while recording", macros, QStringLiteral("record"), "Command4", enter,
              {});
    buttonRow("macros: Change Key", macros, type, "Command3", enter, {});
    buttonRow("macros: QUIT after typing a name", macros, type, "Command4", enter, {});
}

void TestPlaying::enterPressesTheFocusedButton() {
    QFETCH(QString, window);
    QFETCH(QString, before);
    QFETCH(QString, focus);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QByteArray, bytes);

    QStringList pressed;
    // /bin/true ends at once and does nothing, so pressing Edit does not open a real editor that
    // would outlive the test.
    OpenSession s(true, "[Programs]\r\nEditor=/bin/true\r\n\r\n");
    QVERIFY(writeFile(QStringLiteral("Macro1.CMD"), "smile\r\n"));
    const QString settings = QStringLiteral("TAVOLIN.INI");
    // Adds Bob as the first entry under [Characters] before the connect dialog is opened, so that
    // the dialog has a name and password to offer.
    QVERIFY(writeFile(
        settings, readFile(settings).replace("[Characters]\r\n", "[Characters]\r\nBob,pw1\r\n")));
    s.window->keyPlaces() = {QString(), QDir::current().filePath(QStringLiteral("password.key"))};
    s.window->Command13[2]->click();  // show the pad
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
    // Only the Send row expects this text on the line. In the other rows it must stay unsent,
    // which catches an Enter that reaches the input line as well.
    s.window->Text1->setPlainText(QStringLiteral("look"));

    // F2 opens the connect dialog, F4 User Macros.
    auto open = [&s](Qt::Key shortcut) -> QWidget* {
        QTest::keyClick(QApplication::focusWidget(), shortcut);
        QWidget* dialog = nullptr;
        // On failure QTRY_VERIFY leaves the enclosing function with a plain return, which would
        // not compile in one that returns a pointer. The inner lambda takes that return, and
        // `dialog` keeps the window seen last.
        [&] {
            QTRY_VERIFY((dialog = QApplication::activeWindow()) != s.window.get() &&
                        dialog != nullptr);
        }();
        return dialog;
    };
    QWidget* shown = s.window.get();
    if (window == QStringLiteral("Form5")) {
        shown = open(Qt::Key_F2);
    } else if (window == QStringLiteral("Form6")) {
        if (before == QStringLiteral("record")) {
            // Recording the second key, whose file does not exist yet, closes the dialog.
            auto* form = qobject_cast<Form6*>(open(Qt::Key_F4));
            QVERIFY(form);
            // Index 1 is the second key, as the count starts at 0; RecordingKey below gives the
            // same number.
            pick(form->Combo1, 1);
            click(form->Command2);
            QTRY_VERIFY(!s.window->userMacros());
            QCOMPARE(s.window->session().macros().recorder().RecordingKey(), 1);
            // The main window is made active again so that it has the focus and receives the
            // second F4.
            activate(s.window.get());
        }
        shown = open(Qt::Key_F4);
    }
    if (!window.isEmpty()) {
        QCOMPARE(shown->objectName(), window);
    }
    // Opening a dialog is not finished until the focus is inside it; keys sent earlier would go to
    // the window behind.
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == shown);
    if (before == QStringLiteral("type")) {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    }

    auto* target = shown->findChild<QWidget*>(focus);
    QVERIFY(target);
    // Tab moves the focus along the window's controls as a player would.
    for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) {
        // Tab is sent to whichever control has the focus at that moment. The bound of 60 ends the
        // loop if the target cannot be reached, and the comparison after it then reports the
        // control where the focus stopped.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), target);
    // Connected just before the key press, so clicks made during the preparation are not recorded.
    // All the window's buttons are watched, and a default button pressed in place of the focused
    // one, or along with it, shows in the list.
    for (QPushButton* any : shown->findChildren<QPushButton*>()) {
        connect(any, &QPushButton::clicked, this,
                [&pressed, any] { pressed << any->objectName(); });
    }
    // The Enter key of the keypad comes with the keypad modifier on a real keyboard, so the
    // simulated one carries it as well.
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QCOMPARE(pressed, QStringList{button});
    QCOMPARE(bytes.isEmpty() ? s.nothingWritten() : s.written(bytes.size()), bytes);
    QCOMPARE(s.nothingWritten(), QByteArray());
}

void TestPlaying::directionPadShowsAndHides() {
    OpenSession s(true);
    Form1& w = *s.window;
    // Three things have to agree: the pad itself, the button that shows it, which is disabled
    // while the pad is visible, and the check mark in the menu.
    auto shown = [&w](bool visible) {
        return w.Frame1->isVisible() == visible && w.Command13[2]->isEnabled() == !visible &&
               w.ViewDirections->isChecked() == visible;
    };
    QVERIFY(shown(false));
    w.Command13[2]->click();
    QVERIFY(shown(true));
    // Command1[12] is the pad's own Hide Control button; the twelve before it send directions.
    w.Command1[12]->click();
    QVERIFY(shown(false));
    w.ViewDirections->trigger();
    QVERIFY(shown(true));
    w.ViewDirections->trigger();
    QVERIFY(shown(false));
    // Opened from the menu and closed with the pad's button, to show that the two ways can be
    // mixed without the mark going astray.
    w.ViewDirections->trigger();
    w.Command1[12]->click();
    QVERIFY(shown(false));
    QCOMPARE(s.nothingWritten(), QByteArray());
}

void TestPlaying::checkMarkOutlivesQuit() {
    OpenSession s(true);
    Form1& w = *s.window;
    w.Command13[2]->click();
    w.GameQuit->trigger();
    // QUIT hides the pad but leaves the mark on and disables both ways of showing it, so mark and
    // pad disagree until the session is ready again.
    QVERIFY(!w.Frame1->isVisible());
    QVERIFY(w.ViewDirections->isChecked());
    QVERIFY(!w.ViewDirections->isEnabled());
    QVERIFY(!w.Command13[2]->isEnabled());

    // Makes the menu entry usable again. The mark is still on, so the first choice takes it off
    // while the pad stays hidden, and the second one shows the pad.
    s.initialize();
    w.ViewDirections->trigger();  // hides the already hidden pad and removes the mark
    QVERIFY(!w.Frame1->isVisible());
    QVERIFY(!w.ViewDirections->isChecked());
    QVERIFY(w.Command13[2]->isEnabled());
    w.ViewDirections->trigger();
    QVERIFY(w.Frame1->isVisible());
    QVERIFY(w.ViewDirections->isChecked());
}

// QTEST_MAIN creates a QApplication, which widgets need. The moc file is included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPlaying)
#include "tst_playing.moc"
