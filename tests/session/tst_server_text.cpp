#include <QDir>
#include <QLineEdit>

#include "log/log_file_dialog.h"
#include "session_fixture.h"
#include "test_files.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;

class TestServerText : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void todaysServerTextInTheWindowAndTheLog();
};

// A current server's opening: its MCP offer first, lines ending in a lone LF, colour and a window
// title, then, once the session is ready, colour split across reads and LF CR line ends.
void TestServerText::todaysServerTextInTheWindowAndTheLog() {
    WindowSession s;
    s.window->session().setProgramPath(QDir::currentPath() + QLatin1Char('/'));
    s.openAtStartUp();
    s.receive(
        "#$#mcp version: \"2.1\" to: \"2.1\"\r\n- - - - -\nWelcome to \x1b[1;36mTestMUCK"
        "\x1b[0m\r\n\x1b]0;TestMUCK\x07login: ");
    QCOMPARE(s.shownText(), QStringLiteral("- - - - -\nWelcome to TestMUCK\nlogin: "));

    s.initialize();
    QTest::mouseClick(s.window->Command13[3], Qt::LeftButton);
    FileForm* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleChild<FileForm>(s.window.get())));
    QTRY_COMPARE(QApplication::focusWidget(), dialog->Text1);
    QTest::keyClick(dialog->Text1, Qt::Key_Return);
    QTRY_VERIFY(!visibleChild<FileForm>(s.window.get()));

    s.receive("\r\n\x1b[");
    s.receive("1;31mRed\x1b");
    s.receive("[0m text\n");
    s.receive("\rnext\n\r#$#mcp-negotiate-end\r\n");
    const QString shown =
        QStringLiteral("- - - - -\nWelcome to TestMUCK\nlogin: \nRed text\nnext\n");
    QCOMPARE(s.shownText(), shown);

    QVERIFY(popUpMenu(*s.window, s.window->File));
    chooseFromMenu(s.window->File, s.window->FileCloseLog);
    QTRY_VERIFY(!s.window->session().Logging());
    QCOMPARE(readFile(QStringLiteral("tvlog001.txt")), QByteArray("\r\nRed text\r\nnext\r\n"));
}

QTEST_MAIN(TestServerText)
#include "tst_server_text.moc"
