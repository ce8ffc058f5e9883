/*
 * Drives the review window through real clicks and key presses in a running session window and
 * checks what the player then sees. Server bytes go in through `receive`, lines that have left the
 * output box pass into the review buffer, and the review shows the buffer's lines followed by
 * those still in the box. Most tests first send more lines than the box can hold, so that the
 * review has something the box has lost. A test builds its own session, then opens the review and
 * keeps a reference to it while more text arrives.
 */
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "box_stretches.h"
#include "player_actions.h"
#include "session/review_window.h"
#include "session_fixture.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// Server lines "`prefix` N" for N from `first`, each in one CR LF line.
QByteArray numberedLines(int first, int count, const QByteArray& prefix = "line ") {
    QByteArray bytes;
    for (int i = first; i < first + count; ++i) {
        bytes += prefix + QByteArray::number(i) + "\r\n";
    }
    return bytes;
}

// Opens View > Review with real clicks in the popped-up menu.
ReviewWindow& openReviewFromMenu(Form1& window) {
    // QVERIFY leaves its function with a bare `return`, which a function returning a reference
    // cannot hold, so each check sits in a void lambda called on the spot. A failing check is
    // recorded, but ends only its lambda.
    [&] { QVERIFY(popUpMenu(window, window.View)); }();
    chooseFromMenu(window.View, window.ViewReview);
    [&] { QTRY_VERIFY(window.reviewWindow() && window.reviewWindow()->isVisible()); }();
    activate(window.reviewWindow());
    return *window.reviewWindow();
}

// The text of the first line the review shows at its top.
QString topShownLine(const ReviewWindow& review) {
    // The point is in viewport coordinates, so (0, 0) finds whichever line is scrolled to the top,
    // not the document's first line.
    return review.lines->cursorForPosition(QPoint(0, 0)).block().text();
}

// A view whose text fits without scrolling also counts as at its end, since value and maximum are
// then both 0. Tests that scroll therefore send far more lines than fit.
bool atEnd(const ReviewWindow& review) {
    const QScrollBar* bar = review.lines->verticalScrollBar();
    return bar->value() == bar->maximum();
}

}  // namespace

class TestReviewWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls `init` before and `cleanup` after each test function, and again for each data
    // row. The clipboard outlives a test's session, so it is emptied to keep one test's copy out
    // of the next.
    void init() { failOnUnexpectedWarnings(); }
    void cleanup() { QApplication::clipboard()->clear(); }

    // Qt Test pairs a test with its rows by the `_data` suffix, so the two names have to change
    // together.
    void oldestLineReachable_data();
    void oldestLineReachable();
    void staysWhileReadingAndGoesBackToLive_data();
    void staysWhileReadingAndGoesBackToLive();
    void findsInAFullBuffer();
    void copiesPlainAndKeepsColours();
    void escapeClosesFindThenWindow();
    void screenReadersHearNames();
    void separatorsStayInTheirLine();
    void floodOfLongLinesStaysInBound();
};

void TestReviewWindow::oldestLineReachable_data() {
    // The column names and types must match the QFETCH lines of the test. With both flags false
    // the row takes the menu route.
    QTest::addColumn<bool>("fromTheBox");
    QTest::addColumn<bool>("fromTheInputLine");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("View > Review") << false << false << Qt::KeyboardModifiers();
    QTest::newRow("Shift+PageUp in the output box")
        << true << false << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Shift+PageUp in the input line")
        << false << true << Qt::KeyboardModifiers(Qt::ShiftModifier);
    // The input line has no pages of its own: PageUp goes back in what the server sent.
    QTest::newRow("PageUp in the input line") << false << true << Qt::KeyboardModifiers();
}

// After more lines than the box holds, the first one is still there to read, before the box's.
void TestReviewWindow::oldestLineReachable() {
    QFETCH(bool, fromTheBox);
    QFETCH(bool, fromTheInputLine);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    ReadySession s;
    s.receive(numberedLines(0, 100));
    QVERIFY(!s.shownText().contains(u"line 27\n"_s));
    if (fromTheBox || fromTheInputLine) {
        QPlainTextEdit* box = fromTheBox ? s.window->Text2 : s.window->Text1;
        box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_PageUp, modifiers);
        QTRY_VERIFY(s.window->reviewWindow() && s.window->reviewWindow()->isVisible());
        activate(s.window->reviewWindow());
    } else {
        openReviewFromMenu(*s.window);
    }
    ReviewWindow& review = *s.window->reviewWindow();
    // The box keeps the focus of its window, and with it the pause it began.
    QCOMPARE(s.window->session().OutputPaused(), fromTheBox);
    // Paging from the input line opens the review without typing anything into the line or taking
    // the focus from it within its own window.
    if (fromTheInputLine) {
        QCOMPARE(s.window->focusWidget(), s.window->Text1);
        QCOMPARE(s.window->Text1->toPlainText(), QString());
    }
    QTRY_COMPARE(QApplication::focusWidget(), review.lines);
    QStringList expected;
    for (int i = 0; i < 100; ++i) {
        expected << u"line %1"_s.arg(i);
    }
    // The last line has ended, so the text closes with a line feed and the document has an empty
    // last block. Comparing the whole text also shows that no line is lost or doubled where the
    // buffer's lines meet the box's.
    QCOMPARE(review.lines->toPlainText(), expected.join(u'\n') + u"\n"_s);
    // Even when a PageUp key opened it, the review starts out following new text. Ctrl+Home then
    // moves it to the oldest line.
    QVERIFY(review.following());
    QTest::keyClick(review.lines, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(topShownLine(review), u"line 0"_s);
}

void TestReviewWindow::staysWhileReadingAndGoesBackToLive_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("liveButton");

    QTest::newRow("End key") << QByteArray() << false;
    QTest::newRow("Live button") << QByteArray() << true;
    // Lines read leave the buffer's top while more come.
    QTest::newRow("full buffer, End key") << "[Options]\r\nReviewLines=300\r\n"_ba << false;
}

void TestReviewWindow::staysWhileReadingAndGoesBackToLive() {
    QFETCH(QByteArray, settings);
    QFETCH(bool, liveButton);

    WindowSession s({}, settings);
    s.makeReady();
    s.focusInputLine();
    s.receive(numberedLines(0, 600));
    ReviewWindow& review = openReviewFromMenu(*s.window);
    QVERIFY(atEnd(review));
    // Five pages up take the view well off the end, which is what stops it following.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(review.lines, Qt::Key_PageUp);
    }
    QVERIFY(!review.following());
    const QString reading = topShownLine(review);
    // The scroll position is kept beside the line's text because the two can part: when lines
    // leave the top of a full buffer, the same text sits at a smaller position.
    const int readingAt = review.lines->verticalScrollBar()->value();
    QVERIFY(reading.startsWith(u"line "_s));

    // Opening it again only brings it to the front.
    activate(s.window.get());
    openReviewFromMenu(*s.window);
    QCOMPARE(topShownLine(review), reading);
    s.receive(numberedLines(600, 100));
    QTRY_VERIFY(review.lines->toPlainText().endsWith(u"line 699\n"_s));
    QCOMPARE(topShownLine(review), reading);
    QVERIFY(!atEnd(review));
    // With the default settings nothing has left the buffer, so the position itself must be
    // unchanged. With ReviewLines=300 the review holds 300 lines plus the box's 72. After 700
    // lines its first is 700 - 372 = 328, and only the text at the top can be compared.
    if (settings.isEmpty()) {
        QCOMPARE(review.lines->verticalScrollBar()->value(), readingAt);
    } else {
        QVERIFY(review.lines->toPlainText().startsWith(u"line 328\n"_s));
    }

    if (liveButton) {
        click(review.liveButton);
    } else {
        QTest::keyClick(review.lines, Qt::Key_End);
    }
    QVERIFY(atEnd(review));
    QVERIFY(review.following());
    // Being at the end once is not enough: more lines must arrive to show that the view moves
    // along with them again.
    s.receive(numberedLines(700, 100));
    QTRY_VERIFY(review.lines->toPlainText().endsWith(u"line 799\n"_s));
    QVERIFY(atEnd(review));
}

// Find over 10,000 lines in the buffer and the box's own: next, previous, going on from the
// other end, match case, and a word that is not there.
void TestReviewWindow::findsInAFullBuffer() {
    ReadySession s;
    QByteArray bytes;
    for (int i = 0; i < 10100; ++i) {
        const bool dragon = i == 10 || i == 100 || i == 5000 || i == 10050;
        bytes += (dragon ? "Dragon line "_ba : "lizard line "_ba) + QByteArray::number(i) + "\r\n";
    }
    s.receive(bytes);
    ReviewWindow& review = openReviewFromMenu(*s.window);
    // 10,000 buffered lines, 72 from the box and the empty block after the last line end. Of the
    // 10,100 lines sent, the oldest 28, numbers 0 to 27, are gone.
    QCOMPARE(review.lines->document()->blockCount(), 10000 + 72 + 1);
    QVERIFY(review.lines->toPlainText().startsWith(u"lizard line 28\n"_s));

    QTest::keyClick(review.lines, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(review.lines, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), review.findField);
    QTest::keyClicks(review.findField, u"dragon"_s);
    // Puts the selection, its line and the message into one string, so a single comparison checks
    // all three. With no message the string ends in the joining space, as most of the expected
    // values do.
    const auto found = [&review]() -> QString {
        const QTextCursor cursor = review.lines->textCursor();
        return cursor.selectedText() + u" in "_s + cursor.block().text() + u" "_s +
               review.findResult->text();
    };
    const QStringList steps = {u"Return"_s,       u"Return"_s,   u"F3"_s,       u"Return"_s,
                               u"Shift+Return"_s, u"Shift+F3"_s, u"previous"_s, u"next"_s};
    // The matches are 100, 5000 and 10050. The fourth step goes forward past 10050 and comes round
    // to 100, the fifth goes back past 100 to 10050, and only these two show the message. The
    // selected word keeps the capital of the line although "dragon" was typed, as case does not
    // matter yet.
    const QStringList expected = {
        u"Dragon in Dragon line 100 "_s,
        u"Dragon in Dragon line 5000 "_s,
        u"Dragon in Dragon line 10050 "_s,
        u"Dragon in Dragon line 100 Went on from the other end"_s,
        u"Dragon in Dragon line 10050 Went on from the other end"_s,
        u"Dragon in Dragon line 5000 "_s,
        u"Dragon in Dragon line 100 "_s,
        u"Dragon in Dragon line 5000 "_s,
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        if (step == u"previous") {
            click(review.previousButton);
        } else if (step == u"next") {
            click(review.nextButton);
        } else {
            // The key goes to whatever has the focus rather than always to the find field, so the
            // steps also depend on a search leaving the focus where these keys work.
            QWidget* focused = QApplication::focusWidget();
            const auto modifiers = step.startsWith(u"Shift+") ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::keyClick(focused, step.endsWith(u"F3") ? Qt::Key_F3 : Qt::Key_Return, modifiers);
        }
        QCOMPARE(found(), expected[i]);
        QVERIFY(!review.following());
    }
    // The match is in view.
    QVERIFY(review.lines->viewport()->rect().contains(
        review.lines->cursorRect(review.lines->textCursor())));

    click(review.matchCase);
    QVERIFY(review.matchCase->isChecked());
    review.findField->setFocus();
    QTest::keyClick(review.findField, Qt::Key_Return);
    QCOMPARE(review.findResult->text(), u"\"dragon\" was not found"_s);
    // Selecting the old word first lets the typed text replace it instead of being added to it.
    QTest::keyClick(review.findField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(review.findField, u"Dragon line 1"_s);
    QTest::keyClick(review.findField, Qt::Key_Return);
    QCOMPARE(found(), u"Dragon line 1 in Dragon line 10050 "_s);
}

// A selection leaves the review as plain text; the lines keep their colours while colours are
// on, and are drawn plain when View > Colours turns them off.
void TestReviewWindow::copiesPlainAndKeepsColours() {
    ReadySession s;
    // The hundred lines after it push the coloured line out of the box, so its colours are checked
    // as they come from the buffer.
    s.receive("\x1b[1;31mRed\x1b[0m and plain\r\n" + numberedLines(0, 100));
    ReviewWindow& review = openReviewFromMenu(*s.window);
    QCOMPARE(shownStretches(*review.lines, 0),
             (QStringList{u"Red=#b00000//bold"_s, u" and plain=/"_s}));
    QTest::keyClick(review.lines, Qt::Key_Home, Qt::ControlModifier);
    // From the start of the first line, Shift+Down selects to the start of the second, so the
    // copied text includes the line end.
    QTest::keyClick(review.lines, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(review.lines, Qt::Key_C, Qt::ControlModifier);
    QClipboard* clipboard = QApplication::clipboard();
    QCOMPARE(clipboard->text(), u"Red and plain\n"_s);
    QVERIFY(!clipboard->mimeData()->hasHtml());

    activate(s.window.get());
    QVERIFY(popUpMenu(*s.window, s.window->View));
    chooseFromMenu(s.window->View, s.window->ViewColours);
    QTRY_VERIFY(!s.window->ViewColours->isChecked());
    // Without colours the two stretches have the same format and are read back as one.
    QCOMPARE(shownStretches(*review.lines, 0), QStringList{u"Red and plain=/"_s});
    // Drawn anew, the view stays where the player reads.
    QCOMPARE(topShownLine(review), u"Red and plain"_s);
}

void TestReviewWindow::escapeClosesFindThenWindow() {
    ReadySession s;
    ReviewWindow& review = openReviewFromMenu(*s.window);
    QTest::keyClick(review.lines, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), review.findField);
    QVERIFY(review.findBar->isVisible());
    // The first Escape closes only the find bar and hands the focus back to the lines. The second,
    // pressed there, closes the window.
    QTest::keyClick(review.findField, Qt::Key_Escape);
    QVERIFY(!review.findBar->isVisible());
    QVERIFY(review.isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), review.lines);
    QTest::keyClick(review.lines, Qt::Key_Escape);
    QTRY_VERIFY(!review.isVisible());
}

void TestReviewWindow::screenReadersHearNames() {
    ReadySession s;
    ReviewWindow& review = openReviewFromMenu(*s.window);
    // The find bar is opened first, so that its widgets are on show when their names are asked
    // for.
    QTest::keyClick(review.lines, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(review.findBar->isVisible());
    const std::pair<QWidget*, QString> named[] = {
        {&review, u"Review"_s},
        {review.lines, u"Review"_s},
        {review.liveButton, u"Live"_s},
        {review.findField, u"Find"_s},
        {review.nextButton, u"Next"_s},
        {review.previousButton, u"Previous"_s},
        {review.matchCase, u"Match case"_s},
        {review.findResult, u"Find result"_s},
    };
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(heard);
        QCOMPARE(heard->text(QAccessible::Name), name);
    }
}

// 20 MB of lines of the receive path's length bound: the buffer stays in its byte bound and the
// newest of them can be read back.
void TestReviewWindow::floodOfLongLinesStaysInBound() {
    ReadySession s;
    const QByteArray word = "flood ";
    QByteArray bytes;
    for (int i = 0; bytes.size() < 20 * 1024 * 1024; ++i) {
        // Each line has 5000 × 6 = 30,000 characters before its number, so about 700 of them pass
        // 20 MB. The byte bound, not the line count, is what limits the buffer here.
        bytes += word.repeated(5000) + QByteArray::number(i) + "\r\n";
    }
    s.receive(bytes + numberedLines(0, 100));
    const ReviewBuffer& buffer = s.window->session().transcript().review();
    QVERIFY(buffer.bytes() <= ReviewBuffer::MaxBytes);
    // Only 28 of the short lines have left the box, so a count above 100 means that many long
    // lines were kept as well.
    QVERIFY(buffer.lines().size() > 100);
    QVERIFY(buffer.lines().size() < 1000);
    ReviewWindow& review = openReviewFromMenu(*s.window);
    const QString lastFlood = review.lines->document()
                                  ->findBlockByNumber(review.lines->document()->blockCount() - 102)
                                  .text();
    QVERIFY(lastFlood.startsWith(u"flood flood"_s));
    QVERIFY(lastFlood.size() > 30000);
}

// A separator the server sends, which would start a paragraph of the text box, never reaches the
// review, so that the review's lines and the buffer's stay in step.
void TestReviewWindow::separatorsStayInTheirLine() {
    ReadySession s;
    s.receive(
        "one\xe2\x80\xa9"
        "two\r\n" +
        numberedLines(0, 100));
    ReviewWindow& review = openReviewFromMenu(*s.window);
    // 101 lines and the empty last block make 102. Had the separator started a paragraph there
    // would be one more. Five further lines then bring the count to 107.
    QCOMPARE(review.lines->document()->blockCount(), 102);
    QCOMPARE(review.lines->document()->firstBlock().text(), u"onetwo"_s);
    s.receive(numberedLines(100, 5));
    QTRY_VERIFY(review.lines->toPlainText().endsWith(u"line 104\n"_s));
    QCOMPARE(review.lines->document()->blockCount(), 107);
    review.showFind();
    // Finding a line by its text, after lines were added to an open review, shows that a match
    // still lands on the right block.
    QTest::keyClicks(review.findField, u"line 50"_s);
    QTest::keyClick(review.findField, Qt::Key_Return);
    QCOMPARE(review.lines->textCursor().block().text(), u"line 50"_s);
}

// Supplies a `main` with the QApplication that widgets need. The moc file is included because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestReviewWindow)
#include "tst_review_window.moc"
