#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include "box_stretches.h"
#include "characters/form5.h"
#include "local_server.h"
#include "log/log_file_dialog.h"
#include "log_steps.h"
#include "macros/form6.h"
#include "modem_helpers.h"
#include "player_actions.h"
#include "session/review_window.h"
#include "session_fixture.h"
#include "test_files.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

class TestCommandEcho : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void sentCommandsInTheBoxAndTheLog_data();
    void sentCommandsInTheBoxAndTheLog();
    void passwordFormsMaskedEverywhere_data();
    void passwordFormsMaskedEverywhere();
    void connectDialogLineMasked();
    void lineAtTheServersPasswordPromptHidden();
    void quitEchoedAfterTheLogCloses();
    void openServerRowKeepsItsText();
    void modemCommandsNotEchoed();
    void echoRemembered();
};

namespace {

void typeLine(WindowSession& s, const QString& text) {
    s.focusInputLine();
    QTest::keyClicks(s.window->Text1, text);
    QTest::keyClick(s.window->Text1, Qt::Key_Return);
}

// What a screen reader reads in the output box.
QString accessibleText(QWidget* box) {
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(box)->textInterface();
    return text->text(0, text->characterCount());
}

// View > Review, with real clicks in the popped-up menu: the text it shows.
QString reviewedText(Form1& window) {
    [&] { QVERIFY(popUpMenu(window, window.View)); }();
    chooseFromMenu(window.View, window.ViewReview);
    [&] { QTRY_VERIFY(window.reviewWindow() && window.reviewWindow()->isVisible()); }();
    return window.reviewWindow()->lines->toPlainText();
}

// F4, and Record or Stop in the macro keys' dialog.
void switchRecording(WindowSession& s) {
    activate(s.window.get());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    Form6* macros = nullptr;
    QTRY_VERIFY((macros = s.window->userMacros()) && macros->isVisible());
    click(macros->Command2);
}

}  // namespace

void TestCommandEcho::sentCommandsInTheBoxAndTheLog_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("echoed");  // the box's row, and the log's line, of the echo
    for (const bool echo : {false, true}) {
        const char* state = echo ? "on" : "off";
        QTest::addRow("typed, echo %s", state)
            << echo << u"type"_s << QByteArray("say hi\r") << u"> say hi"_s;
        QTest::addRow("connect typed, echo %s", state)
            << echo << u"type connect"_s << QByteArray("connect Bob secret\r")
            << u"> connect Bob ********"_s;
        QTest::addRow("quick command, echo %s", state)
            << echo << u"button"_s << QByteArray("who\r") << u"> who"_s;
        QTest::addRow("macro key, echo %s", state)
            << echo << u"macro"_s << QByteArray("smile\r") << u"> smile"_s;
    }
}

// The echo comes between the server's lines, in the box (grey) and in the log, only while
// echo is on; with it off both hold the server's text alone.
void TestCommandEcho::sentCommandsInTheBoxAndTheLog() {
    QFETCH(bool, echo);
    QFETCH(QString, action);
    QFETCH(QByteArray, sent);
    QFETCH(QString, echoed);

    ReadySession s;
    s.window->session().settings().setProgramPath(QDir::currentPath() + QLatin1Char('/'));
    QVERIFY(writeFile(u"Macro1.CMD"_s, "smile\r\n"));
    QVERIFY(!s.window->ViewEchoCommands->isChecked());
    if (echo) {
        chooseFromView(*s.window, s.window->ViewEchoCommands);
        QVERIFY(s.window->ViewEchoCommands->isChecked());
    }
    openLog(s);
    s.receive("before\r\n");
    if (action == u"type") {
        typeLine(s, u"say hi"_s);
    } else if (action == u"type connect") {
        typeLine(s, u"connect Bob secret"_s);
    } else if (action == u"button") {
        QTest::mouseClick(s.window->Command13[0], Qt::LeftButton);
    } else {
        QTest::mouseClick(s.window->Command14[0], Qt::LeftButton);
    }
    QCOMPARE(s.line.readAtLeast(sent.size()), sent);
    s.receive("after\r\n");
    s.window->refreshOutput();

    const QString box = echo ? "before\n"_L1 + echoed + "\nafter\n"_L1 : u"before\nafter\n"_s;
    QCOMPARE(s.shownText(), box);
    if (echo) {
        QCOMPARE(shownStretches(*s.window->Text2, 1), QStringList{echoed + "=#4a4a4a/"_L1});
    }
    closeLog(s);
    const QByteArray logged =
        echo ? "before\r\n" + echoed.toUtf8() + "\r\nafter\r\n" : QByteArray("before\r\nafter\r\n");
    QCOMPARE(readFile(u"tvlog001.txt"_s), logged);
}

void TestCommandEcho::passwordFormsMaskedEverywhere_data() {
    QTest::addColumn<QString>("line");  // typed, or "macro:" and a line of Macro1.CMD
    QTest::addColumn<QString>("echoed");
    QTest::newRow("@pass") << u"@pass old1=new2"_s << u"> @pass ********"_s;
    QTest::newRow("@pcreate") << u"@pcreate Al=new2"_s << u"> @pcreate Al=********"_s;
    QTest::newRow("cox") << u"cox Ann new2"_s << u"> cox Ann ********"_s;
    QTest::newRow("cd") << u"cd Ann new2"_s << u"> cd Ann ********"_s;
    QTest::newRow("tabs, from a macro key")
        << u"macro:connect\tAnn\tnew2"_s << u"> connect Ann ********"_s;
}

// The password goes to the server as it was sent; the box, what a screen reader reads of it, the
// log and, once the line has left the box, the review show it masked.
void TestCommandEcho::passwordFormsMaskedEverywhere() {
    QFETCH(QString, line);
    QFETCH(QString, echoed);

    ReadySession s;
    s.window->session().settings().setProgramPath(QDir::currentPath() + QLatin1Char('/'));
    chooseFromView(*s.window, s.window->ViewEchoCommands);
    openLog(s);
    const bool fromMacro = line.startsWith(u"macro:"_s);
    if (fromMacro) {
        line = line.sliced(6);
        QVERIFY(writeFile(u"Macro1.CMD"_s, line.toUtf8() + "\r\n"));
        QTest::mouseClick(s.window->Command14[0], Qt::LeftButton);
    } else {
        typeLine(s, line);
    }
    const QByteArray sent = line.toUtf8() + '\r';
    QCOMPARE(s.line.readAtLeast(sent.size()), sent);
    s.window->refreshOutput();
    QCOMPARE(s.shownText(), echoed + u'\n');
    QCOMPARE(accessibleText(s.window->Text2).trimmed(), echoed);

    // Enough lines after it that it leaves the box for the review.
    QByteArray after;
    for (int i = 0; i < 80; ++i) {
        after += "line " + QByteArray::number(i) + "\r\n";
    }
    s.receive(after);
    QVERIFY(!s.shownText().contains(echoed));
    QVERIFY(s.window->session().transcript().review().lines().size() > 0);
    QCOMPARE(s.window->session().transcript().review().lines().front().text, echoed);
    const QString reviewed = reviewedText(*s.window);
    QVERIFY(reviewed.startsWith(echoed + u"\nline 0\n"_s));
    QVERIFY(!reviewed.contains(u"new2"_s));
    closeLog(s);
    QCOMPARE(readFile(u"tvlog001.txt"_s), echoed.toUtf8() + "\r\n" + after);
}

// Game > Connect sends the password; the box and the log show it masked.
void TestCommandEcho::connectDialogLineMasked() {
    QTemporaryDir config;
    ReadySession s;
    s.window->keyPlaces() = {QString(), config.filePath(u"password.key"_s)};
    chooseFromView(*s.window, s.window->ViewEchoCommands);
    openLog(s);
    s.focusInputLine();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    Form5* form = nullptr;
    QTRY_VERIFY((form = s.window->findChild<Form5*>()) && form->isVisible());
    form->Combo1->setFocus();
    QTest::keyClicks(form->Combo1, u"Bob"_s);
    form->Combo2->setFocus();
    QTest::keyClicks(form->Combo2, u"s3cret"_s);
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    // Bob is stored when the player says so.
    QMessageBox* question = nullptr;
    QTRY_VERIFY((question = visibleChild<QMessageBox>(form)));
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
    QCOMPARE(s.line.readAtLeast(18), QByteArray("connect Bob s3cret\r"));
    s.window->refreshOutput();
    QCOMPARE(s.shownText(), u"> connect Bob ********\n"_s);
    closeLog(s);
    QCOMPARE(readFile(u"tvlog001.txt"_s), QByteArray("> connect Bob ********\r\n"));
}

// A server that asks for a password on a line of its own says that it echoes (telnet's WILL
// ECHO) and echoes nothing: the line typed then goes to it, and is neither echoed, logged,
// recorded into a macro nor brought back by Up. Once the server says it will not echo any more,
// lines are echoed again.
void TestCommandEcho::lineAtTheServersPasswordPromptHidden() {
    LocalServer server;
    WindowSession s("modem", phonebook("555-1234", server.address()));
    s.window->session().settings().setProgramPath(QDir::currentPath() + QLatin1Char('/'));
    s.pressOk();
    QTRY_VERIFY(s.shownText().endsWith(u"\nOK\n"_s));
    chooseFromView(*s.window, s.window->ViewEchoCommands);
    typeLine(s, u"ATDT 555-1234"_s);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    s.initialize();
    QCOMPARE(server.receive(InitializeOnTheNetwork.size()), InitializeOnTheNetwork);
    openLog(s);
    switchRecording(s);

    server.send("Name?\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"\nName?\n"_s));
    typeLine(s, u"Ann"_s);
    QCOMPARE(server.receive(5), "Ann\r\n");
    // Answered once, also when the server says it twice.
    server.send("Password: \xff\xfb\x01\xff\xfb\x01");
    QCOMPARE(server.receive(3), "\xff\xfd\x01");
    typeLine(s, u"Sesame42"_s);
    QCOMPARE(server.receive(10), "Sesame42\r\n");
    server.send("\xff\xfc\x01\r\nWelcome, Ann.\r\n");
    QCOMPARE(server.receive(3), "\xff\xfe\x01");
    QTRY_VERIFY(s.shownText().endsWith(u"\nWelcome, Ann.\n"_s));
    typeLine(s, u"look"_s);
    QCOMPARE(server.receive(6), "look\r\n");
    QTRY_VERIFY(s.shownText().endsWith(u"\n> look\n"_s));
    switchRecording(s);

    const QString shown = s.shownText();
    QVERIFY2(shown.endsWith(u"\nName?\n> Ann\nPassword: \nWelcome, Ann.\n> look\n"_s),
             qPrintable(shown));
    QVERIFY(!accessibleText(s.window->Text2).contains(u"Sesame42"_s));
    QVERIFY(!reviewedText(*s.window).contains(u"Sesame42"_s));
    closeLog(s);
    QCOMPARE(readFile(u"tvlog001.txt"_s),
             "Name?\r\n> Ann\r\nPassword: \r\nWelcome, Ann.\r\n> look\r\n");
    QCOMPARE(readFile(u"Macro1.CMD"_s), "Ann\r\nlook\r\n");
    // Up brings back the lines sent, the password not among them.
    activate(s.window.get());
    s.focusInputLine();
    QTest::keyClick(s.window->Text1, Qt::Key_Up);
    QCOMPARE(s.window->Text1->lineText(), u"look"_s);
    QTest::keyClick(s.window->Text1, Qt::Key_Up);
    QCOMPARE(s.window->Text1->lineText(), u"Ann"_s);
    s.window->shutDown();
}

// The QUIT button's farewell is echoed, the room marker's removal before it is not, and the log,
// closed before the farewell, gets neither.
void TestCommandEcho::quitEchoedAfterTheLogCloses() {
    ReadySession s;
    chooseFromView(*s.window, s.window->ViewEchoCommands);
    openLog(s);
    s.receive("before\r\n");
    QTest::mouseClick(s.window->Command13[8], Qt::LeftButton);
    QCOMPARE(s.line.readAtLeast(27), QByteArray("@set me=_arrive/vyrt:\rQUIT\r"));
    s.window->refreshOutput();
    QCOMPARE(s.shownText(), u"before\n> QUIT\n"_s);
    QCOMPARE(readFile(u"tvlog001.txt"_s), QByteArray("before\r\n"));
}

// Before the session is ready, text without a line end is shown at once: the echo of the answer
// to a prompt ends that row instead of being put inside it, and the server's next text starts a
// row of its own.
void TestCommandEcho::openServerRowKeepsItsText() {
    WindowSession s;
    s.openAtStartUp();
    chooseFromView(*s.window, s.window->ViewEchoCommands);
    s.receive("Welcome\r\nlogin: ");
    QCOMPARE(s.shownText(), u"Welcome\nlogin: "_s);
    typeLine(s, u"connect Bob pw"_s);
    QCOMPARE(s.line.readAtLeast(15), QByteArray("connect Bob pw\r"));
    s.receive("Hello, Bob\r\n");
    QCOMPARE(s.shownText(), u"Welcome\nlogin: \n> connect Bob ********\nHello, Bob\n"_s);
}

// The built-in modem without a call takes the line as its commands and echoes them itself.
void TestCommandEcho::modemCommandsNotEchoed() {
    WindowSession s("modem");
    s.pressOk();
    QTRY_VERIFY(s.shownText().contains(u"OK"_s));
    chooseFromView(*s.window, s.window->ViewEchoCommands);
    const QString before = s.shownText();
    typeLine(s, u"ATI"_s);
    QTRY_VERIFY(s.shownText().size() > before.size() + 4);
    s.window->refreshOutput();
    QVERIFY2(!s.shownText().contains(u"> "_s), qPrintable(s.shownText()));
    QVERIFY(s.shownText().sliced(before.size()).startsWith(u"ATI"_s));
}

// The choice is kept in TAVOLIN.INI's options and comes back at the next start.
void TestCommandEcho::echoRemembered() {
    {
        ReadySession s;
        chooseFromView(*s.window, s.window->ViewEchoCommands);
        QVERIFY(s.window->session().options().echoCommands());
        QVERIFY(readFile(u"TAVOLIN.INI"_s).contains("\r\n[Options]\r\nEchoCommands=1\r\n"));
        s.window.reset();
        s.window = std::make_unique<Form1>(workingSettings());
        s.window->start();
        QVERIFY(s.window->ViewEchoCommands->isChecked());
        QVERIFY(s.window->session().options().echoCommands());
        s.pressOk();
        chooseFromView(*s.window, s.window->ViewEchoCommands);
        QVERIFY(!s.window->ViewEchoCommands->isChecked());
        QVERIFY(readFile(u"TAVOLIN.INI"_s).contains("\r\n[Options]\r\nEchoCommands=0\r\n"));
    }
}

QTEST_MAIN(TestCommandEcho)
#include "tst_command_echo.moc"
