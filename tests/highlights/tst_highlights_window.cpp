#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "app/session_windows.h"
#include "box_stretches.h"
#include "highlights/desktop_notifier.h"
#include "highlights/highlights_dialog.h"
#include "local_server.h"
#include "notification_service.h"
#include "player_actions.h"
#include "session/session_fixture.h"
#include "session_directory.h"
#include "test_files.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

class TestHighlightsWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { failOnUnexpectedWarnings(); }
    void matchingLineColouredInTheBox();
    void dialogSavesAndIsRemembered();
    void invalidPatternTold();
    void patternReferringBackUnusable();
    void longLineAgainstBacktrackingPatternsShown();
    void expressionsBoundedInTheDialog();
    void addEmptiesThePatternForTheNext();
    void notificationInTheBackground_data();
    void notificationInTheBackground();
    void noServiceToldOnce();
    void floodIsToldAtMostTwiceASecond();
    void notificationNamesTheWorldAmongWindows();

private:
    // Registers the fake service on the private bus, with nothing shown yet.
    bool startService();
    void stopService() { bus_.withdraw(u"fake"_s); }

    PrivateBus bus_;
    FakeNotifications fake_;
};

namespace {

const QByteArray PageHighlight = "[Highlights]\r\npages, \"=bright red,notify\r\n\r\n";

// A window of another program, in front of the main window.
struct OtherWindow {
    explicit OtherWindow(Form1& main) {
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        [&] { QTRY_VERIFY(!main.isActiveWindow()); }();
    }
    QWidget other;
};

HighlightsDialog* openHighlights(Form1& window) {
    [&] { QVERIFY(popUpMenu(window, window.Edit)); }();
    chooseFromMenu(window.Edit, window.EditHighlights);
    HighlightsDialog* dialog = nullptr;
    [&] { QTRY_VERIFY((dialog = visibleChild<HighlightsDialog>(&window))); }();
    return dialog;
}

}  // namespace

void TestHighlightsWindow::initTestCase() {
    if (bus_.missing().isEmpty()) {
        // Nothing asked the session bus before; the program's notifications go to this one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    }
}

void TestHighlightsWindow::cleanupTestCase() {
    stopService();
}

bool TestHighlightsWindow::startService() {
    fake_.clear();
    return bus_.offer(fake_, u"fake"_s);
}

// A line holding a highlight is drawn in its colour over its whole length, the server's own
// styles kept; the model's row carries the runs for every view of it.
void TestHighlightsWindow::matchingLineColouredInTheBox() {
    WindowSession s({}, PageHighlight + "[Highlights]\r\n/^\\S+ whispers/=blue\r\n\r\n");
    s.makeReady();
    s.focusInputLine();
    s.receive("Al pages, \"\x1b[1mhi\x1b[0m\" to you.\r\nplain\r\nBob whispers, \"x\"\r\n");
    QCOMPARE(s.shownText(), u"Al pages, \"hi\" to you.\nplain\nBob whispers, \"x\"\n"_s);
    QCOMPARE(
        shownStretches(*s.window->Text2, 0),
        (QStringList{u"Al pages, \"=#e00000/"_s, u"hi=#e00000//bold"_s, u"\" to you.=#e00000/"_s}));
    QCOMPARE(shownStretches(*s.window->Text2, 1), QStringList{u"plain=/"_s});
    // Only the first section of that name is read: the save writes the same to each.
    QCOMPARE(shownStretches(*s.window->Text2, 2), QStringList{u"Bob whispers, \"x\"=/"_s});
    QCOMPARE(s.window->outputModel().rows().front().runs.size(), 3);
}

// Edit > Highlights: a word added with keys and clicks, saved in TAVOLIN.INI on OK, colouring
// the next line, and there again after a restart.
void TestHighlightsWindow::dialogSavesAndIsRemembered() {
    WindowSession s;
    s.makeReady();
    s.focusInputLine();
    HighlightsDialog* dialog = openHighlights(*s.window);
    QCOMPARE(dialog->List1->count(), 0);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->Text1);
    QTest::keyClicks(dialog->Text1, u"Bob"_s);
    dialog->Combo1->setFocus();
    QTest::keyClick(dialog->Combo1, Qt::Key_Home);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(dialog->Combo1, Qt::Key_Down);  // black, red, green, yellow
    }
    QCOMPARE(dialog->Combo1->currentText(), u"yellow"_s);
    dialog->Check1->setFocus();
    QTest::keyClick(dialog->Check1, Qt::Key_Space);
    QTest::mouseClick(dialog->Command3, Qt::LeftButton);
    QCOMPARE(dialog->List1->count(), 1);
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QTRY_VERIFY(!visibleChild<HighlightsDialog>(s.window.get()));
    QVERIFY(readFile(u"TAVOLIN.INI"_s).endsWith("\r\n[Highlights]\r\nBob=yellow,notify\r\n\r\n"));

    s.receive("bob waves.\r\n");
    QCOMPARE(shownStretches(*s.window->Text2, 0), QStringList{u"bob waves.=#6e5000/"_s});

    s.window.reset();
    s.window = std::make_unique<Form1>(workingSettings());
    s.window->start();
    s.pressOk();
    QCOMPARE(s.window->session().options().highlights(), (Highlights{{u"Bob"_s, 3, true}}));
    dialog = openHighlights(*s.window);
    QCOMPARE(dialog->List1->count(), 1);
    // Delete, then Cancel: nothing is saved.
    QTest::mouseClick(dialog->List1->viewport(), Qt::LeftButton, {},
                      dialog->List1->visualItemRect(dialog->List1->item(0)).center());
    QCOMPARE(dialog->Text1->text(), u"Bob"_s);
    QTest::mouseClick(dialog->Command4, Qt::LeftButton);
    QCOMPARE(dialog->List1->count(), 0);
    QTest::mouseClick(dialog->Command2, Qt::LeftButton);
    QTRY_VERIFY(!visibleChild<HighlightsDialog>(s.window.get()));
    QCOMPARE(s.window->session().options().highlights().size(), 1);
}

// An unusable entry of the file is skipped and told in the dialog; so is a bad pattern typed.
void TestHighlightsWindow::invalidPatternTold() {
    WindowSession s({}, "[Highlights]\r\n/a(/=red\r\nok=red\r\n\r\n");
    s.makeReady();
    s.focusInputLine();
    s.receive("a(ok\r\n");
    QCOMPARE(shownStretches(*s.window->Text2, 0), QStringList{u"a(ok=#b00000/"_s});
    HighlightsDialog* dialog = openHighlights(*s.window);
    QCOMPARE(dialog->List1->count(), 1);
    QVERIFY2(dialog->Label1->text().contains(u"\"/a(/=red\": The expression is not valid"_s),
             qPrintable(dialog->Label1->text()));
    QTRY_COMPARE(QApplication::focusWidget(), dialog->Text1);
    QTest::keyClicks(dialog->Text1, u"/b[/"_s);
    QTest::mouseClick(dialog->Command3, Qt::LeftButton);
    QCOMPARE(dialog->List1->count(), 1);
    QVERIFY(dialog->Label1->text().startsWith(u"The expression is not valid"_s));
    QTest::keyClick(dialog->Text1, Qt::Key_Escape);
    QTRY_VERIFY(!visibleChild<HighlightsDialog>(s.window.get()));
}

// A pattern that refers back to what it matched is unusable: in the file it is skipped and told,
// typed in the dialog it is refused with the reason, and no line is coloured by it.
void TestHighlightsWindow::patternReferringBackUnusable() {
    WindowSession s({}, "[Highlights]\r\n/(\\w)\\1/=green\r\n\r\n");
    s.makeReady();
    s.focusInputLine();
    HighlightsDialog* dialog = openHighlights(*s.window);
    QCOMPARE(dialog->List1->count(), 0);
    QVERIFY2(dialog->Label1->text().startsWith(
                 u"\"/(\\w)\\1/=green\": The expression cannot be used: it refers back"_s),
             qPrintable(dialog->Label1->text()));
    QTRY_COMPARE(QApplication::focusWidget(), dialog->Text1);
    QTest::keyClicks(dialog->Text1, u"/(.+)\\1+[bc]/"_s);
    QTest::mouseClick(dialog->Command3, Qt::LeftButton);
    QCOMPARE(dialog->List1->count(), 0);
    QVERIFY2(
        dialog->Label1->text().startsWith(
            u"The expression cannot be used: it refers back to what a group matched (\"\\1\")"_s),
        qPrintable(dialog->Label1->text()));
    QCOMPARE(QApplication::focusWidget(), dialog->Text1);
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QTRY_VERIFY(!visibleChild<HighlightsDialog>(s.window.get()));
    QCOMPARE(s.window->session().options().highlights(), Highlights{});

    s.receive("abab babbc\r\n");
    QCOMPARE(shownStretches(*s.window->Text2, 0), QStringList{u"abab babbc=/"_s});
}

// Lines of the longest searched length against patterns that a backtracking engine would try
// in every way: those that refer back are skipped and told, the line shows, and the pattern
// that holds at its end colours it.
void TestHighlightsWindow::longLineAgainstBacktrackingPatternsShown() {
    WindowSession s({},
                    "[Highlights]\r\n/(.+)\\1+[bc]/=blue\r\n/(.+)\\1+[cd]/=blue\r\n"
                    "/(.+)\\1+[de]/=blue\r\n/(.+)\\1+[ef]/=blue\r\n/(a+)+b/=red\r\n\r\n");
    s.makeReady();
    s.focusInputLine();
    const QString line = QString(highlight_limits::MaxSearchedLength - 4, u'a') + u"! ab"_s;
    QByteArray lines;
    for (int i = 0; i < 3; ++i) {
        lines += line.toLatin1() + "\r\n";
    }
    s.receive(lines);
    QCOMPARE(s.shownText(), QString(line + u'\n').repeated(3));
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(shownStretches(*s.window->Text2, row), QStringList{line + u"=#b00000/"_s});
    }
    HighlightsDialog* dialog = openHighlights(*s.window);
    QCOMPARE(dialog->List1->count(), 1);
    QCOMPARE(dialog->Label1->text().count(u"cannot be used: it refers back"_s), 4);
    QTest::keyClick(dialog->Text1, Qt::Key_Escape);
    QTRY_VERIFY(!visibleChild<HighlightsDialog>(s.window.get()));
}

// With as many expressions as may be, another is refused with the reason, while one of them can
// still be changed.
void TestHighlightsWindow::expressionsBoundedInTheDialog() {
    QByteArray file = "[Highlights]\r\n";
    for (int i = 0; i < highlight_limits::MaxExpressions; ++i) {
        file += "/^" + QByteArray(1, static_cast<char>('A' + i)) + " pages/=red\r\n";
    }
    WindowSession s({}, file + "\r\n");
    s.makeReady();
    s.focusInputLine();
    HighlightsDialog* dialog = openHighlights(*s.window);
    QCOMPARE(dialog->List1->count(), highlight_limits::MaxExpressions);
    QCOMPARE(dialog->Label1->text(), QString());
    QTRY_COMPARE(QApplication::focusWidget(), dialog->Text1);
    QTest::keyClicks(dialog->Text1, u"/^Zed pages/"_s);
    QTest::mouseClick(dialog->Command3, Qt::LeftButton);
    QCOMPARE(dialog->List1->count(), highlight_limits::MaxExpressions);
    QVERIFY2(dialog->Label1->text().startsWith(u"There are already 6 expressions"_s),
             qPrintable(dialog->Label1->text()));

    QTest::mouseClick(dialog->List1->viewport(), Qt::LeftButton, {},
                      dialog->List1->visualItemRect(dialog->List1->item(0)).center());
    QCOMPARE(dialog->Text1->text(), u"/^A pages/"_s);
    dialog->Text1->setFocus();
    QTest::keyClick(dialog->Text1, Qt::Key_End);
    QTest::keyClick(dialog->Text1, Qt::Key_Backspace);
    QTest::keyClicks(dialog->Text1, u", \"/"_s);
    QTest::mouseClick(dialog->Command5, Qt::LeftButton);
    QCOMPARE(dialog->Label1->text(), QString());
    QCOMPARE(dialog->highlights().front().pattern, u"/^A pages, \"/"_s);
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QTRY_VERIFY(!visibleChild<HighlightsDialog>(s.window.get()));
    s.receive("A pages, \"hi\"\r\n");
    QCOMPARE(shownStretches(*s.window->Text2, 0), QStringList{u"A pages, \"hi\"=#b00000/"_s});
}

// After Add the pattern field is empty, so that the next word is typed on its own; the colour
// and the notify box stay for it.
void TestHighlightsWindow::addEmptiesThePatternForTheNext() {
    WindowSession s;
    s.makeReady();
    s.focusInputLine();
    HighlightsDialog* dialog = openHighlights(*s.window);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->Text1);
    QTest::keyClicks(dialog->Text1, u"Bob"_s);
    dialog->Check1->setFocus();
    QTest::keyClick(dialog->Check1, Qt::Key_Space);
    QTest::mouseClick(dialog->Command3, Qt::LeftButton);
    QCOMPARE(dialog->Text1->text(), QString());
    QTRY_COMPARE(QApplication::focusWidget(), dialog->Text1);
    QTest::keyClicks(dialog->Text1, u"Al"_s);
    QTest::mouseClick(dialog->Command3, Qt::LeftButton);
    QCOMPARE(dialog->highlights(), (Highlights{{u"Bob"_s, 1, true}, {u"Al"_s, 1, true}}));
    QCOMPARE(dialog->List1->count(), 2);
    QCOMPARE(dialog->Text1->text(), QString());
    // Choosing a row still brings its pattern back to change it.
    QTest::mouseClick(dialog->List1->viewport(), Qt::LeftButton, {},
                      dialog->List1->visualItemRect(dialog->List1->item(0)).center());
    QCOMPARE(dialog->Text1->text(), u"Bob"_s);
    QTest::keyClick(dialog->Text1, Qt::Key_Escape);
    QTRY_VERIFY(!visibleChild<HighlightsDialog>(s.window.get()));
}

void TestHighlightsWindow::notificationInTheBackground_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QByteArray>("line");  // as the server sends it
    QTest::addColumn<QString>("body");
    const QByteArray line = "Al pages, \"<b>fish & chips</b>\"";
    QTest::newRow("plain service") << QStringList{u"body"_s} << line << QString::fromUtf8(line);
    QTest::newRow("service reading markup")
        << QStringList{u"body"_s, u"body-markup"_s} << line
        << u"Al pages, \"&lt;b&gt;fish &amp; chips&lt;/b&gt;\""_s;
    // A right-to-left override, an isolate, a byte-order mark and a zero-width joiner.
    QTest::newRow("controls that would reorder the text")
        << QStringList{u"body"_s}
        << QByteArray(
               "Al pages, \"\xe2\x80\xae"
               "evil\xe2\x81\xa6 \xef\xbb\xbfx\xe2\x80\x8d\"")
        << u"Al pages, \"evil x\""_s;
}

// While the window is in front a page only colours; in the background it reaches the
// notification service as plain text. A page that comes later never takes an earlier one off the
// desktop: it is a notification of its own, or joins the earlier one, which then holds both and
// says how many lines it holds.
void TestHighlightsWindow::notificationInTheBackground() {
    QFETCH(QStringList, capabilities);
    QFETCH(QByteArray, line);
    QFETCH(QString, body);
    if (!startService()) {
        QSKIP(qPrintable(bus_.missing().isEmpty() ? u"the fake service did not register"_s
                                                  : bus_.missing()));
    }
    fake_.capabilities = capabilities;
    WindowSession s({}, PageHighlight);
    s.makeReady();
    s.focusInputLine();
    QVERIFY(s.window->isActiveWindow());
    s.receive("Bo pages, \"in front\"\r\n");
    {
        OtherWindow other(*s.window);
        s.receive(line + "\r\nAl says, \"no page\"\r\n");
        QTRY_COMPARE(fake_.bodies.size(), 1);
        QCOMPARE(fake_.bodies, QStringList{body});
        QCOMPARE(fake_.summaries, QStringList{u"Tavolin"_s});
        QCOMPARE(fake_.replaced, QList<uint>{0});

        const QString two = u"Cy pages, \"two\""_s;
        s.receive(two.toUtf8() + "\r\n");
        QTRY_VERIFY(!fake_.bodies.isEmpty() && fake_.bodies.back().endsWith(two));
        if (fake_.replaced.back() != 0) {
            QCOMPARE(fake_.bodies.back(), body + u'\n' + two);
            QCOMPARE(fake_.summaries.back(), u"Tavolin (2 lines)"_s);
        }

        // Pages that come together are told together, and how many.
        const QString three = u"Di pages, \"three\""_s;
        const QString four = u"Ed pages, \"four\""_s;
        s.receive(three.toUtf8() + "\r\n" + four.toUtf8() + "\r\n");
        QTRY_VERIFY(fake_.bodies.back().endsWith(four));
        QVERIFY2(fake_.bodies.back().endsWith(three + u'\n' + four),
                 qPrintable(fake_.bodies.back()));
        QVERIFY2(fake_.summaries.back().endsWith(u" lines)"_s), qPrintable(fake_.summaries.back()));
    }
    QVERIFY(!s.messageBox());
    stopService();
}

// With no service on the bus the player is told once, however many pages come.
void TestHighlightsWindow::noServiceToldOnce() {
    if (!bus_.missing().isEmpty()) {
        QSKIP(qPrintable(bus_.missing()));
    }
    stopService();
    WindowSession s({}, PageHighlight);
    s.makeReady();
    s.focusInputLine();
    OtherWindow other(*s.window);
    s.receive("Al pages, \"one\"\r\n");
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = s.messageBox()));
    QVERIFY(box->text().startsWith(u"No desktop notification service answered"_s));
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!s.messageBox());
    other.other.activateWindow();
    QTRY_VERIFY(!s.window->isActiveWindow());
    s.receive("Al pages, \"two\"\r\n");
    // Once the service is back, a page reaches it, and the failure before it was not told.
    QVERIFY(startService());
    fake_.capabilities = {u"body"_s};
    s.receive("Al pages, \"three\"\r\n");
    QTRY_VERIFY(fake_.bodies.contains(u"Al pages, \"three\""_s));
    QVERIFY(!s.messageBox());
    stopService();
}

// A flood of pages while the window is in the background, 3,000 lines in 3.5 s by the clock the
// notifications go by: at most two calls a second reach the service, and every line is counted
// in the notification that holds it.
void TestHighlightsWindow::floodIsToldAtMostTwiceASecond() {
    if (!startService()) {
        QSKIP(qPrintable(bus_.missing().isEmpty() ? u"the fake service did not register"_s
                                                  : bus_.missing()));
    }
    fake_.capabilities = {u"body"_s};
    WindowSession s({}, PageHighlight);
    milliseconds now{0};
    s.window->setNotificationClock([&now] { return now; });
    s.makeReady();
    s.focusInputLine();
    OtherWindow other(*s.window);
    // The calls the notifier may make by the clock are made and answered.
    const auto caughtUp = [&] {
        QTRY_VERIFY(s.window->findChild<DesktopNotifier*>() &&
                    s.window->findChild<DesktopNotifier*>()->upToDate());
    };
    // The lines each notification holds by its number, as the service was last told.
    const auto told = [&] {
        QHash<uint, int> held;
        for (qsizetype i = 0; i < fake_.summaries.size(); ++i) {
            const QString& summary = fake_.summaries[i];
            held[fake_.answered[i]] =
                summary == u"Tavolin"_s ? 1 : summary.section(u'(', 1).section(u' ', 0, 0).toInt();
        }
        int lines = 0;
        for (const int count : std::as_const(held)) {
            lines += count;
        }
        return lines;
    };

    constexpr int Lines = 3000;
    constexpr int Steps = 35;  // of 100 ms each
    int sent = 0;
    for (int step = 0; step <= Steps; ++step) {
        now = milliseconds(100 * step);
        QByteArray bytes;
        while (sent < Lines * (step + 1) / (Steps + 1)) {
            bytes += "Al pages, \"" + QByteArray::number(++sent) + "\"\r\n";
        }
        s.receive(bytes);
        caughtUp();
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    QCOMPARE(sent, Lines);
    // Over 3.5 s: one at the start, then at most two a second.
    QVERIFY2(fake_.bodies.size() <= 8, qPrintable(QString::number(fake_.bodies.size())));

    // What is still owed goes as the clock goes on.
    while (told() < Lines && now < milliseconds(60000)) {
        now += milliseconds(500);
        caughtUp();
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    QCOMPARE(told(), Lines);
    QVERIFY(!s.messageBox());
    stopService();
}

// Among several windows, a page in the window behind reaches the service under the name of the
// world that window plays; the window in front only colours its page.
void TestHighlightsWindow::notificationNamesTheWorldAmongWindows() {
    if (!startService()) {
        QSKIP(qPrintable(bus_.missing().isEmpty() ? u"the fake service did not register"_s
                                                  : bus_.missing()));
    }
    fake_.capabilities = {u"body"_s};
    LocalServer north;
    LocalServer south;
    SessionDirectory directory("modem", PageHighlight);
    SessionWindows windows(workingSettings());
    Form1& first = windows.open(QString::fromLatin1(north.address()));
    Form1& second = windows.open(QString::fromLatin1(south.address()));
    QVERIFY(north.waitForClient());
    QVERIFY(south.waitForClient());
    QTRY_VERIFY(first.windowTitle().endsWith(QString::fromLatin1(north.address())));
    QTRY_VERIFY(second.windowTitle().endsWith(QString::fromLatin1(south.address())));
    for (Form1* window : windows.windows()) {
        window->GameInit->trigger();
        QTRY_VERIFY(window->session().SessionReady());
    }

    activate(&second);
    QTRY_VERIFY(!first.isActiveWindow());
    south.send("Bo pages, \"in front\"\r\n");
    QTRY_VERIFY(second.Text2->toPlainText().contains(u"in front"_s));
    north.send("Al pages, \"behind\"\r\n");
    QTRY_COMPARE(fake_.bodies, QStringList{u"Al pages, \"behind\""_s});
    QCOMPARE(fake_.summaries, QStringList{u"Tavolin - "_s + QString::fromLatin1(north.address())});
    stopService();
}

QTEST_MAIN(TestHighlightsWindow)

#include "tst_highlights_window.moc"
