#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <functional>

#include "box_stretches.h"
#include "log/log_file_dialog.h"
#include "log_steps.h"
#include "session/review_window.h"
#include "session_fixture.h"
#include "test_files.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;

namespace {

// Where the box draws the caret at each place in row `row`, from before its first character to
// after its last: rising along a row that reads from left to right.
QList<qreal> caretPlaces(const QPlainTextEdit& box, int row) {
    const QTextBlock block = box.document()->findBlockByNumber(row);
    box.document()->documentLayout()->blockBoundingRect(block);  // lays the row out
    const QTextLayout* layout = block.layout();
    QList<qreal> places;
    for (int at = 0; at < block.length(); ++at) {
        places << layout->lineForTextPosition(at).cursorToX(at);
    }
    return places;
}

bool rising(const QList<qreal>& places) {
    return std::ranges::adjacent_find(places, std::greater_equal<>()) == places.end();
}

}  // namespace

class TestServerText : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void todaysServerTextInTheWindowAndTheLog();
    void colouredTextInTheBoxPlainElsewhere();
    void coloursSwitchedOffAndRemembered();
    void separatorsNeverBreakARow();
    void directionControlsStayInTheirLine();
    void promptsBeginningWithAHashShow();
    void combiningMarksBoundedInTheBoxReviewAndLog();
};

// A current server's opening: its MCP offer first, lines ending in a lone LF, colour and a window
// title, then, once the session is ready, colour split across reads and LF CR line ends.
void TestServerText::todaysServerTextInTheWindowAndTheLog() {
    WindowSession s;
    s.window->session().settings().setProgramPath(QDir::currentPath() + QLatin1Char('/'));
    s.openAtStartUp();
    s.receive(
        "#$#mcp version: \"2.1\" to: \"2.1\"\r\n- - - - -\nWelcome to \x1b[1;36mTestMUCK"
        "\x1b[0m\r\n\x1b]0;TestMUCK\x07login: ");
    QCOMPARE(s.shownText(), QStringLiteral("- - - - -\nWelcome to TestMUCK\nlogin: "));

    s.initialize();
    openLog(s);

    s.receive("\r\n\x1b[");
    s.receive("1;31mRed\x1b");
    s.receive("[0m text\n");
    s.receive("\rnext\n\r#$#mcp-negotiate-end\r\n");
    const QString shown =
        QStringLiteral("- - - - -\nWelcome to TestMUCK\nlogin: \nRed text\nnext\n");
    QCOMPARE(s.shownText(), shown);

    closeLog(s);
    QCOMPARE(readFile(QStringLiteral("tvlog001.txt")), QByteArray("\r\nRed text\r\nnext\r\n"));
}

// Colour from the server in the box, with white text kept readable on the white box; the log,
// Edit > Copy and the box's own copy key get the plain text.
void TestServerText::colouredTextInTheBoxPlainElsewhere() {
    WindowSession s;
    s.window->session().settings().setProgramPath(QDir::currentPath() + QLatin1Char('/'));
    s.makeReady();
    s.focusInputLine();
    openLog(s);
    s.receive("\x1b[1;31mRed\x1b[0m plain \x1b[97;44mon blue\x1b[0m\r\n\x1b[37mwhite");
    s.receive(" \x1b[38;2;255;255;0myellow\r\n\x1b[0mdone\r\n");
    QCOMPARE(s.shownText(), QStringLiteral("Red plain on blue\nwhite yellow\ndone\n"));
    QCOMPARE(shownStretches(*s.window->Text2, 0),
             (QStringList{QStringLiteral("Red=#b00000//bold"), QStringLiteral(" plain =/"),
                          QStringLiteral("on blue=#ffffff/#0000ee")}));
    // White and bright yellow text on the white box are drawn dark enough to read.
    QCOMPARE(shownStretches(*s.window->Text2, 1),
             (QStringList{QStringLiteral("white =#6a6a6a/"), QStringLiteral("yellow=#8a7000/")}));
    for (const std::uint32_t shown : {0x6a6a6aU, 0x8a7000U}) {
        QVERIFY(contrastRatio(shown, 0xffffff) >= 4.5);
    }
    QCOMPARE(shownStretches(*s.window->Text2, 2), QStringList{QStringLiteral("done=/")});

    closeLog(s);
    QCOMPARE(readFile(QStringLiteral("tvlog001.txt")),
             QByteArray("Red plain on blue\r\nwhite yellow\r\ndone\r\n"));

    QClipboard* clipboard = QApplication::clipboard();
    Form1& w = *s.window;
    s.focusInputLine();
    QTest::mouseClick(w.Text2->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_COMPARE(QApplication::focusWidget(), w.Text2);
    QTest::keyClick(w.Text2, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.Text2, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("Red plain on blue\nwhite yellow\ndone\n"));
    QVERIFY(!clipboard->mimeData()->hasHtml());
    clipboard->clear();
    QVERIFY(popUpMenu(w, w.Edit));
    chooseFromMenu(w.Edit, w.EditCopy);
    QCOMPARE(clipboard->text(), QStringLiteral("Red plain on blue\nwhite yellow\ndone\n"));
    QVERIFY(!clipboard->mimeData()->hasHtml());
}

// View > Colours off shows the box plain at once and the text after it plain, with escape
// sequences still removed; the choice is kept in TAVOLIN.INI for the next start.
void TestServerText::coloursSwitchedOffAndRemembered() {
    WindowSession s;
    QVERIFY(s.window->ViewColours->isChecked());
    s.makeReady();
    s.focusInputLine();
    s.receive("\x1b[32mgreen\r\n");
    QCOMPARE(shownStretches(*s.window->Text2, 0), QStringList{QStringLiteral("green=#006000/")});

    chooseFromView(*s.window, s.window->ViewColours);
    QVERIFY(!s.window->ViewColours->isChecked());
    QVERIFY(!s.window->session().options().colours());
    QCOMPARE(shownStretches(*s.window->Text2, 0), QStringList{QStringLiteral("green=/")});
    s.receive("still green\x1b[1m, bold\r\n");
    QCOMPARE(s.shownText(), QStringLiteral("green\nstill green, bold\n"));
    QCOMPARE(shownStretches(*s.window->Text2, 1),
             QStringList{QStringLiteral("still green, bold=/")});
    QVERIFY(readFile(QStringLiteral("TAVOLIN.INI")).contains("\r\n[Options]\r\nColours=0\r\n"));

    s.window = std::make_unique<Form1>(workingSettings());
    s.window->start();
    QVERIFY(!s.window->ViewColours->isChecked());
    s.makeReady();
    s.focusInputLine();
    s.receive("\x1b[31mred\r\n");
    QCOMPARE(shownStretches(*s.window->Text2, 0), QStringList{QStringLiteral("red=/")});

    // On again: text from then on is drawn in the colour the server set.
    chooseFromView(*s.window, s.window->ViewColours);
    QVERIFY(s.window->ViewColours->isChecked());
    s.receive("still red\r\n");
    QCOMPARE(shownStretches(*s.window->Text2, 1),
             QStringList{QStringLiteral("still red=#b00000/")});
    const QByteArray settings = readFile(QStringLiteral("TAVOLIN.INI"));
    QVERIFY(settings.contains("\r\n[Options]\r\nColours=1\r\n"));
    QCOMPARE(settings.count("Colours="), 1);
}

// A server's line or paragraph separator would split a row of the box where no line ended, and
// the box would no longer follow its rows.
void TestServerText::separatorsNeverBreakARow() {
    ReadySession s;
    s.receive(
        "a\xe2\x80\xa9"
        "b\xe2\x80\xa8"
        "c\r\nnext\r\n");
    QCOMPARE(s.shownText(), QStringLiteral("abc\nnext\n"));
    QCOMPARE(s.window->Text2->document()->blockCount(), 3);
    s.receive("last\r\n");
    QCOMPARE(s.shownText(), QStringLiteral("abc\nnext\nlast\n"));
}

// An override that a line leaves open turns that line, in the box and in the
// review, and never the line after it: each row is a paragraph of its own to the text's layout.
void TestServerText::directionControlsStayInTheirLine() {
    ReadySession s;
    s.receive(
        "\xe2\x80\xae"
        "abc\r\n"
        "def\r\n");
    QCOMPARE(s.shownText(), QStringLiteral("\u202e"
                                           "abc\ndef\n"));
    QVERIFY(popUpMenu(*s.window, s.window->View));
    chooseFromMenu(s.window->View, s.window->ViewReview);
    QTRY_VERIFY(s.window->reviewWindow() && s.window->reviewWindow()->isVisible());
    const QPlainTextEdit* review = s.window->reviewWindow()->lines;
    for (const QPlainTextEdit* box :
         {static_cast<const QPlainTextEdit*>(s.window->Text2), review}) {
        // The override does turn its own line: "c" is drawn left of "b".
        const QList<qreal> turned = caretPlaces(*box, 0);
        QVERIFY2(turned[2] > turned[3], qPrintable(box->objectName()));
        QVERIFY2(rising(caretPlaces(*box, 1)), qPrintable(box->objectName()));
    }
}

// Before Initialize, a prompt that begins as an MCP line does shows at once when the next
// character rules that out, and after a quiet second when nothing comes; an MCP message is still
// hidden.
void TestServerText::promptsBeginningWithAHashShow() {
    WindowSession s;
    s.window->Timer1.stop();  // the test ticks by hand
    s.openAtStartUp();
    s.receive("#$# menu");
    QCOMPARE(s.shownText(), QStringLiteral("#$# menu"));
    s.receive("\r\n#");
    QCOMPARE(s.shownText(), QStringLiteral("#$# menu\n"));
    s.window->tick();
    s.window->tick();
    s.window->refreshOutput();
    QCOMPARE(s.shownText(), QStringLiteral("#$# menu\n#"));
    s.receive(" look\r\n#$#mcp-negotiate-end\r\n#$");
    s.window->tick();
    s.window->tick();
    s.window->refreshOutput();
    QCOMPARE(s.shownText(), QStringLiteral("#$# menu\n# look\n#$"));
}

// A letter under thousands of combining accents keeps the few a terminal keeps, in the box, in
// View > Review and in the log, however the reads cut the accents.
void TestServerText::combiningMarksBoundedInTheBoxReviewAndLog() {
    WindowSession s;
    s.window->session().settings().setProgramPath(QDir::currentPath() + QLatin1Char('/'));
    s.makeReady();
    s.focusInputLine();
    openLog(s);
    const QByteArray accent = "\xcc\x81";
    s.receive("Zalgo: a" + accent.repeated(2000) + "\xcc");
    s.receive("\x81" + accent.repeated(2000) + " b" + accent.repeated(3) + "\r\n");
    const QString shown = QStringLiteral("Zalgo: a\u0301\u0301\u0301\u0301 b\u0301\u0301\u0301");
    QCOMPARE(s.shownText(), shown + QLatin1Char('\n'));

    QVERIFY(popUpMenu(*s.window, s.window->View));
    chooseFromMenu(s.window->View, s.window->ViewReview);
    QTRY_VERIFY(s.window->reviewWindow() && s.window->reviewWindow()->isVisible());
    QCOMPARE(s.window->reviewWindow()->lines->toPlainText(), shown + QLatin1Char('\n'));

    closeLog(s);
    QCOMPARE(readFile(QStringLiteral("tvlog001.txt")), shown.toUtf8() + "\r\n");
}

QTEST_MAIN(TestServerText)
#include "tst_server_text.moc"
