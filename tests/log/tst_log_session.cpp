/*
 * Drives session logging through the real window: the log button or File menu opens the dialog,
 * keys and clicks choose a file, and bytes handed to receive() stand for what the server sends.
 * The tests then compare the file on disk with the exact bytes expected, and check the button,
 * menu items, message boxes and shown text along the way. Ready is the common starting point, and
 * the data functions supply rows of names, answers and expected outcomes. Apart from choosing a
 * name, the tests cover refused files, disks that fill up, and how logging ends on close, quit and
 * exit.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocalServer>
#include <ctime>

#include "log/log_file_dialog.h"
#include "session_fixture.h"
#include "small_disk.h"
#include "test_files.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;

// Makes the type known to Qt's meta-type system, so that test data columns can carry it and QFETCH
// can read it back.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// A ready session whose program directory, where the log dialog starts, is "program/" under
// the working directory.
struct Ready : WindowSession {
    // moreSettings is handed on to the base session before it is made ready, so a test can start
    // with extra settings entries. The program path is set with a trailing slash, while the dialog
    // reports the directory without one, which is what programDirectory holds.
    explicit Ready(const QByteArray& moreSettings = {}) : WindowSession({}, moreSettings) {
        makeReady();
        focusInputLine();
        QDir().mkdir(QStringLiteral("program"));
        programDirectory = QDir::current().filePath(QStringLiteral("program"));
        window->session().settings().setProgramPath(programDirectory + QLatin1Char('/'));
    }

    // Presses the log button and waits for "Open Log File" with the file name box focused.
    FileForm* openDialog() {
        // Gives nullptr both when no dialog appears and when its name box does not get the focus
        // in time. Waiting for the focus matters, since callers go on to send keys to Text1 and
        // rely on the proposed name being selected.
        QTest::mouseClick(window->Command13[3], Qt::LeftButton);
        FileForm* dialog = this->dialog();
        if (!dialog ||
            !QTest::qWaitFor([dialog] { return QApplication::focusWidget() == dialog->Text1; })) {
            return nullptr;
        }
        return dialog;
    }

    FileForm* dialog() const { return visibleChild<FileForm>(window.get()); }
    QMessageBox* question() const { return messageBox(); }

    // The log controls outside the dialog: the button's caption and the two File items.
    bool showsLogging(bool logging) const {
        // The caption, both menu items and the log's own state must agree; a mismatch in any one
        // makes this false. After a quit it is false for either argument, since both menu items
        // are then disabled.
        return window->Command13[3]->text() ==
                   (logging ? QStringLiteral("Close&Log") : QStringLiteral("Open&Log")) &&
               window->FileOpenLog->isEnabled() == !logging &&
               window->FileCloseLog->isEnabled() == logging &&
               window->session().log().Logging() == logging;
    }

    QString program(const QString& name) const { return programDirectory + u'/' + name; }

    QString programDirectory;
};

// How the name is confirmed: a click on Command1, or Return in the name box. The two are not
// interchangeable, as a bare name is placed in the dialog's directory by the first and in the
// current directory by the second.
enum class Press { Ok, Enter };

// What the server sends and what the log must hold of it. The tab comes out as eight spaces, and
// the two lines that begin with a bracketed tag leave no trace, not even an empty line.
const QByteArray Received = "hello\tthere\r\n[on]\r\n[vyrt] #1 Hall\r\nbye\r\n";
const QByteArray Logged = "hello        there\r\nbye\r\n";

}  // namespace

// Each slot sets up a session of its own, so nothing carries over between tests or between the
// rows of one test. A slot whose name ends in _data fills the table for the slot named before that
// ending.
class TestLogSession : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void opening_data();
    void opening();
    void enterOnTheQuestionAppends();
    void textThatNamesNoFile_data();
    void textThatNamesNoFile();
    void readOnlyDirectoryIsSilent();
    void otherErrorIsShownWithItsNumber();
    void specialFileIsRefused_data();
    void specialFileIsRefused();
    void anotherUsersLinkOrFileIsRefused_data();
    void anotherUsersLinkOrFileIsRefused();
    void directoryListRefillsTheBox();
    void fileListHoldsFilesOnly_data();
    void fileListHoldsFilesOnly();
    void pathLabelFitsFromTheStart_data();
    void pathLabelFitsFromTheStart();
    void cancelAndEscapeLeaveLoggingOff();
    void everyShownLineIsLogged();
    void accentedTextIsLoggedInUtf8();
    void failedWriteIsReportedOnce_data();
    void failedWriteIsReportedOnce();
    void fullDiskKeepsWhatTheLogHad();
    void quitClosesTheLogBeforeTheFarewell();
    void exitKeepsEveryLine();
    void timestampsBeginEachLine_data();
    void timestampsBeginEachLine();
};

void TestLogSession::opening_data() {
    QTest::addColumn<QByteArray>("existing");  // null: no "tvlog001.txt" yet
    QTest::addColumn<QString>("typed");        // empty: the proposed name is left as it is
    QTest::addColumn<Press>("press");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("file");  // relative to the working directory; empty: none opened
    QTest::addColumn<QByteArray>("expected");

    // NoButton marks the rows in which no question is expected, and opening() then does not look
    // for one.
    const auto none = QMessageBox::NoButton;
    const QString proposed = QStringLiteral("program/tvlog001.txt");
    QTest::newRow("proposed name, OK")
        << QByteArray() << QString() << Press::Ok << none << proposed << Logged;
    QTest::newRow("Enter at once is OK")
        << QByteArray() << QString() << Press::Enter << none << proposed << Logged;
    QTest::newRow("existing file, Yes overwrites")
        << QByteArray("old\r\n") << QString() << Press::Ok << QMessageBox::Yes << proposed
        << Logged;
    QTest::newRow("existing file, No appends")
        << QByteArray("old\r\n") << QString() << Press::Ok << QMessageBox::No << proposed
        << QByteArray("old\r\n") + Logged;
    // No file name in this row, so the test expects the dialog to stay open. The text received
    // meanwhile must not be added to the old file, which keeps its "old" line alone.
    QTest::newRow("existing file, Cancel keeps the dialog")
        << QByteArray("old\r\n") << QString() << Press::Ok << QMessageBox::Cancel << QString()
        << QByteArray("old\r\n");
    // This row and the next type the same name and differ only in how it is confirmed: Enter
    // creates "mine.txt" in the working directory, OK creates "program/mine.txt".
    QTest::newRow("typed name, Enter: the current directory")
        << QByteArray() << QStringLiteral("mine.txt") << Press::Enter << none
        << QStringLiteral("mine.txt") << Logged;
    QTest::newRow("typed name, OK: the dialog's directory")
        << QByteArray() << QStringLiteral("mine.txt") << Press::Ok << none
        << QStringLiteral("program/mine.txt") << Logged;
}

void TestLogSession::opening() {
    QFETCH(QByteArray, existing);
    QFETCH(QString, typed);
    QFETCH(Press, press);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, file);
    QFETCH(QByteArray, expected);

    Ready s;
    // A null array means no file at all, which differs from an empty file: an empty one would
    // exist and could bring up the question.
    if (!existing.isNull()) {
        QVERIFY(writeFile(s.program(QStringLiteral("tvlog001.txt")), existing));
    }
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Log File"));
    QCOMPARE(dialog->Text1->text(), QStringLiteral("tvlog001.txt"));
    QCOMPARE(dialog->Text1->selectedText(), QStringLiteral("tvlog001.txt"));
    QCOMPARE(dialog->path(), s.programDirectory);
    QCOMPARE(dialog->pattern(), QStringLiteral("tvlog*.txt"));
    // While the dialog is open the controls already show the log as open.
    QCOMPARE(s.window->Command13[3]->text(), QStringLiteral("Close&Log"));
    QVERIFY(!s.window->FileOpenLog->isEnabled());
    QVERIFY(s.window->FileCloseLog->isEnabled());

    // The proposed name is selected, as checked above, so the first key typed replaces it.
    if (!typed.isEmpty()) {
        QTest::keyClicks(dialog->Text1, typed);
    }
    if (press == Press::Ok) {
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    } else {
        QTest::keyClick(dialog->Text1, Qt::Key_Return);
    }
    if (answer != QMessageBox::NoButton) {
        QMessageBox* question = s.question();
        QVERIFY(question);
        // The title is the whole path in capitals, not just the file's name.
        QCOMPARE(question->windowTitle(), s.program(QStringLiteral("tvlog001.txt")).toUpper());
        QCOMPARE(question->icon(), QMessageBox::Warning);
        QCOMPARE(question->text(),
                 QStringLiteral("FILE EXISTS:\n\nYes\tto overwrite it\nNo\tto append to it\n"
                                "Cancel\tto abort."));
        QTest::mouseClick(question->button(answer), Qt::LeftButton);
    }

    const bool opened = !file.isEmpty();
    // For a row that opens a log this waits until the dialog is gone; for the Cancel row it holds
    // at once, with the dialog still there.
    QTRY_COMPARE(s.dialog() == nullptr, opened);
    // Sent in both cases: with a log open it must arrive in the file, and after Cancel it must
    // not.
    s.receive(Received);
    if (opened) {
        QVERIFY(s.showsLogging(true));
        QVERIFY(popUpMenu(*s.window, s.window->File));
        chooseFromMenu(s.window->File, s.window->FileCloseLog);
        QTRY_VERIFY(s.showsLogging(false));
        QCOMPARE(readFile(file), expected);
    } else {
        // The controls go by the open dialog, not by an open file: after Cancel on the question
        // they still offer to close the log, and only dismissing the dialog with Command2 turns
        // them back.
        QCOMPARE(s.window->Command13[3]->text(), QStringLiteral("Close&Log"));
        QCOMPARE(readFile(s.program(QStringLiteral("tvlog001.txt"))), expected);
        QTest::mouseClick(s.dialog()->Command2, Qt::LeftButton);
        QVERIFY(s.showsLogging(false));
    }
}

// Enter on "FILE EXISTS:" appends: the old log is thrown away only by a choice of its own.
void TestLogSession::enterOnTheQuestionAppends() {
    Ready s;
    QVERIFY(writeFile(s.program(QStringLiteral("tvlog001.txt")), "old\r\n"));
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    QTest::keyClick(dialog->Text1, Qt::Key_Return);
    QMessageBox* question = nullptr;
    // QTRY_VERIFY evaluates its expression again on each try, so question is set anew until a box
    // is there. The doubled parentheses mark the assignment as intended.
    QTRY_VERIFY((question = s.question()));
    // Return goes to whichever widget has the focus, so the question has to be the active window
    // first; otherwise the key could land in the dialog behind it.
    QTRY_VERIFY(question->isActiveWindow());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!s.dialog());
    QVERIFY(s.showsLogging(true));
    s.receive(Received);
    QVERIFY(popUpMenu(*s.window, s.window->File));
    chooseFromMenu(s.window->File, s.window->FileCloseLog);
    QTRY_VERIFY(s.showsLogging(false));
    QCOMPARE(readFile(s.program(QStringLiteral("tvlog001.txt"))), "old\r\n" + Logged);
}

// Rows of text that must open no log. Some change the pattern or the directory instead, the others
// leave both as they were; the last three columns tell what the dialog shows afterwards.
void TestLogSession::textThatNamesNoFile_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Press>("press");
    QTest::addColumn<QString>("box");      // the file name box afterwards, selected
    QTest::addColumn<QString>("pattern");  // of the file list afterwards
    QTest::addColumn<QString>("path");     // empty: the program directory

    const QString pattern = QStringLiteral("tvlog*.txt");
    const QString longName(10000, QLatin1Char('x'));
    QTest::newRow("wildcard becomes the pattern")
        << QStringLiteral("*.log") << Press::Enter << QStringLiteral("*.log")
        << QStringLiteral("*.log") << QString();
    QTest::newRow("10,000 characters become the pattern")
        << longName << Press::Enter << longName << longName << QString();
    QTest::newRow("slash and star name no directory")
        << QStringLiteral("a/b*") << Press::Enter << QStringLiteral("a/b*") << pattern << QString();
    // With the slash at its end the text counts as a directory. The box then proposes the matching
    // file found there, tvlog007.txt, which the test creates beforehand.
    QTest::newRow("a directory opens in the lists")
        << QStringLiteral("sub/") << Press::Enter << QStringLiteral("tvlog007.txt") << pattern
        << QStringLiteral("sub");
    // Here the slash stands for the drive and the colon makes it a drive name. The dialog goes to
    // the root directory, and the box shows the pattern.
    QTest::newRow("a drive alone switches to it")
        << QStringLiteral("/:") << Press::Enter << pattern << pattern << QStringLiteral("/");
    // Without the slash, and confirmed with OK, the name of a directory neither opens it nor
    // raises a message: box, pattern and path stay as they are.
    QTest::newRow("a directory as name, OK")
        << QStringLiteral("sub") << Press::Ok << QStringLiteral("sub") << pattern << QString();
    QTest::newRow("an empty name, OK")
        << QString() << Press::Ok << QString() << pattern << QString();
}

void TestLogSession::textThatNamesNoFile() {
    QFETCH(QString, typed);
    QFETCH(Press, press);
    QFETCH(QString, box);
    QFETCH(QString, pattern);
    QFETCH(QString, path);

    Ready s;
    QVERIFY(QDir(s.programDirectory).mkpath(QStringLiteral("sub")));
    // The temporary QFile creates the file and closes it at the end of the statement, leaving an
    // empty tvlog007.txt for the row that opens "sub/".
    QFile(s.program(QStringLiteral("sub/tvlog007.txt"))).open(QIODevice::WriteOnly);
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    // Typed over the proposed name, or the name rubbed out; a long one pasted.
    QTest::keyClick(dialog->Text1, Qt::Key_Delete);
    if (typed.size() > 100) {
        QApplication::clipboard()->setText(typed);
        QTest::keyClick(dialog->Text1, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(dialog->Text1, typed);
    }
    if (press == Press::Ok) {
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    } else {
        QTest::keyClick(dialog->Text1, Qt::Key_Return);
    }
    QVERIFY(s.dialog());
    QVERIFY(!s.question());
    QVERIFY(!s.window->logFile().isOpen());
    QCOMPARE(dialog->Text1->text(), box);
    // After Enter the text is left selected, so that the next key replaces it. For OK the
    // selection is not checked, only the text.
    if (press == Press::Enter) {
        QCOMPARE(dialog->Text1->selectedText(), box);
    }
    QCOMPARE(dialog->pattern(), pattern);
    // An empty path means the directory did not change, one that begins with a slash is taken as
    // it stands, and another lies under the program directory: "sub" becomes "program/sub".
    const QString expectedPath = path.isEmpty()
                                     ? s.programDirectory
                                     : (path.startsWith(QLatin1Char('/')) ? path : s.program(path));
    QCOMPARE(dialog->path(), expectedPath);
    // None of the texts may leave a file behind, in either place a name can lead to. The working
    // directory holds its settings file and nothing else. In the program directory only files are
    // listed, so the folder "sub" does not count.
    QCOMPARE(QDir::current().entryList(QDir::Files), QStringList{QStringLiteral("TAVOLIN.INI")});
    QCOMPARE(QDir(s.programDirectory).entryList(QDir::Files), QStringList());
}

// A directory that takes no new file is passed over without a message: the dialog simply stays.
// Other failures do bring up a box, as otherErrorIsShownWithItsNumber() shows.
void TestLogSession::readOnlyDirectoryIsSilent() {
    Ready s;
    // Not even the superuser may create files here.
    s.window->session().settings().setProgramPath(QStringLiteral("/sys/"));
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->path(), QStringLiteral("/sys"));
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QVERIFY(s.dialog());
    QVERIFY(!s.question());
    QVERIFY(!s.window->logFile().isOpen());
}

void TestLogSession::otherErrorIsShownWithItsNumber() {
    Ready s;
    // Listening on a full path makes a socket file there, so the proposed name exists but is no
    // regular file. The refusal comes straight away here, without "FILE EXISTS:" before it, unlike
    // the pipe in specialFileIsRefused().
    QLocalServer socket;
    QVERIFY(socket.listen(s.program(QStringLiteral("tvlog001.txt"))));
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QMessageBox* message = s.question();
    QVERIFY(message);
    QCOMPARE(message->windowTitle(), s.program(QStringLiteral("tvlog001.txt")).toUpper());
    QCOMPARE(message->text(),
             s.program(QStringLiteral("tvlog001.txt")) +
                 QStringLiteral(" is not a regular file: a log is written only to a regular "
                                "file. (6)"));
    QCOMPARE(message->icon(), QMessageBox::Warning);
    // Once the attempt has failed the controls show logging as off, although the dialog is still
    // open for another try.
    QVERIFY(s.showsLogging(false));
    QTest::keyClick(message, Qt::Key_Return);
    QTRY_VERIFY(!s.question());

    // Another try with a good name.
    QVERIFY(s.dialog());
    // The message took the focus, so the box is focused again and its whole text selected before
    // the new name is typed; otherwise the keys could be added to the old name.
    dialog->Text1->setFocus();
    QTest::keyClick(dialog->Text1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->Text1, QStringLiteral("good.txt"));
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QTRY_VERIFY(!s.dialog());
    QVERIFY(s.showsLogging(true));
    QCOMPARE(s.window->logFile().fileName(), s.program(QStringLiteral("good.txt")));
}

// Each of these exists, so "FILE EXISTS:" is asked first, and only the answer Yes leads to the
// refusal. The link shows that what counts is the kind of file it leads to, not the link itself.
void TestLogSession::specialFileIsRefused_data() {
    QTest::addColumn<QString>("directory");  // empty: the program directory
    QTest::addColumn<QString>("name");       // "tvlog001.txt" is a pipe a reader holds open
    QTest::newRow("a pipe a reader holds open") << QString() << QStringLiteral("tvlog001.txt");
    QTest::newRow("a link to that pipe") << QString() << QStringLiteral("tvlog002.txt");
    QTest::newRow("a device") << QStringLiteral("/dev") << QStringLiteral("null");
}

void TestLogSession::specialFileIsRefused() {
    QFETCH(QString, directory);
    QFETCH(QString, name);
    Ready s;
    const QString pipe = s.program(QStringLiteral("tvlog001.txt"));
    // With a reader on the pipe, opening it for writing would succeed, so the refusal cannot come
    // from a failed open alone. O_NONBLOCK lets the reader open it before there is any writer;
    // without it this test would wait for ever.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    QVERIFY(QFile::link(pipe, s.program(QStringLiteral("tvlog002.txt"))));
    // It holds the pipe open and never reads it.
    const int reader =
        ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    if (!directory.isEmpty()) {
        s.window->session().settings().setProgramPath(directory + QLatin1Char('/'));
    }
    // The full name as the messages show it. In the device row this is "/dev/null"; the pipe is
    // still made in the program directory and is checked at the end as well.
    const QString fullName = (directory.isEmpty() ? s.programDirectory : directory) + u'/' + name;

    // Open Log, the name, OK, and Yes to the question about the existing file.
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    QTest::keyClick(dialog->Text1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->Text1, name);
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QMessageBox* question = s.question();
    QVERIFY(question);
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
    // The question and the refusal are both found by question(), so the old box has to go before
    // the next one is fetched.
    QTRY_VERIFY(s.question() != question);

    QMessageBox* message = s.question();
    QVERIFY(message);
    QCOMPARE(message->windowTitle(), fullName.toUpper());
    QCOMPARE(message->text(), fullName + QStringLiteral(" is not a regular file: a log is "
                                                        "written only to a regular file. (6)"));
    QCOMPARE(message->icon(), QMessageBox::Warning);
    QVERIFY(s.showsLogging(false));
    QVERIFY(!s.window->logFile().isOpen());
    QTest::keyClick(message, Qt::Key_Return);
    QTRY_VERIFY(!s.question());
    QVERIFY(s.dialog());
    QTest::mouseClick(s.dialog()->Command2, Qt::LeftButton);
    QTRY_VERIFY(!s.dialog());

    // The session goes on: 270 KB from the server are all shown, and nothing reached the pipe.
    QByteArray flood;
    // By default a Linux pipe holds 64 KB. A session that wrote all this into a pipe nobody reads
    // would stall before the last line, number 2999, was shown.
    for (int i = 0; i < 3000; ++i) {
        flood += "line " + QByteArray::number(i) + ' ' + QByteArray(80, 'x') + "\r\n";
    }
    s.receive(flood);
    QVERIFY(s.shownText().endsWith(QStringLiteral("line 2999 ") + QString(80, u'x') + u'\n'));
    char byte = 0;
    // Read without blocking, an empty pipe gives 0 when no writer has it open and -1 when one has.
    // Either is accepted; a result of 1 would mean that a byte of the session got in.
    QVERIFY(::read(reader, &byte, 1) <= 0);
    ::close(reader);
}

namespace {

// What another user, or the user, put at "tvlog001.txt" in a folder anyone may write to.
enum class Planted { OtherUsersLink, OtherUsersFile, OwnLink };

}  // namespace

// Both answers are tried for each planted entry, because overwriting and appending must be refused
// alike. For the user's own link both must work, and they differ in what remains of the target.
void TestLogSession::anotherUsersLinkOrFileIsRefused_data() {
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QMessageBox::StandardButton>("answer");  // to FILE EXISTS
    QTest::addColumn<QString>("refusal");  // after the file name; empty: the log opens

    // Both texts begin with a space, as they follow the full file name in the message.
    const QString link =
        QStringLiteral(" is a link that another user made; Tavolin does not write through it.");
    const QString file =
        QStringLiteral(" belongs to another user; Tavolin writes only to files of your own.");
    QTest::newRow("another user's link to the user's .bashrc, Yes")
        << Planted::OtherUsersLink << QMessageBox::Yes << link;
    QTest::newRow("another user's link to the user's .bashrc, No")
        << Planted::OtherUsersLink << QMessageBox::No << link;
    QTest::newRow("another user's file open to all, Yes")
        << Planted::OtherUsersFile << QMessageBox::Yes << file;
    QTest::newRow("another user's file open to all, No")
        << Planted::OtherUsersFile << QMessageBox::No << file;
    QTest::newRow("the user's own link, Yes: its target is overwritten")
        << Planted::OwnLink << QMessageBox::Yes << QString();
    QTest::newRow("the user's own link, No: its target is appended to")
        << Planted::OwnLink << QMessageBox::No << QString();
}

void TestLogSession::anotherUsersLinkOrFileIsRefused() {
    QFETCH(Planted, planted);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, refusal);
    // Giving a file to another user takes root's rights, so an ordinary user skips those rows. The
    // rows with the user's own link run for everyone.
    if (planted != Planted::OwnLink && ::geteuid() != 0) {
        QSKIP("Only root can make a link or a file that another user owns.");
    }
    Ready s;
    // Group- and world-writable, without the sticky bit.
    QCOMPARE(::chmod(QFile::encodeName(s.programDirectory).constData(), 0777), 0);
    // The link's target lies in a directory of its own, so that a write through the link shows up
    // in a file away from the program directory.
    QTemporaryDir home;
    const QString bashrc = home.filePath(QStringLiteral(".bashrc"));
    const QByteArray rc = "alias ll='ls -l'\n";
    QVERIFY(writeFile(bashrc, rc));
    const QString log = s.program(QStringLiteral("tvlog001.txt"));
    const QByteArray name = QFile::encodeName(log);
    const QByteArray plantedText = "planted\r\n";
    // The planted file is writable by all, so its permissions would let the write through. What
    // must stop it is the owner.
    if (planted == Planted::OtherUsersFile) {
        QVERIFY(writeFile(log, plantedText));
        QCOMPARE(::chmod(name.constData(), 0666), 0);
    } else {
        QVERIFY(QFile::link(bashrc, log));
    }
    // lchown changes the owner of the link itself; chown would follow it and give away .bashrc
    // instead. Linux's own guard on other users' links works only in sticky directories, which
    // this one is not, so the refusal has to come from the program.
    if (planted != Planted::OwnLink) {
        constexpr uid_t nobody = 65534;
        QCOMPARE(::lchown(name.constData(), nobody, nobody), 0);
    }

    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QMessageBox* question = s.question();
    QVERIFY(question);
    QCOMPARE(question->objectName(), QStringLiteral("FileExistsQuestion"));
    QTest::mouseClick(question->button(answer), Qt::LeftButton);
    QTRY_VERIFY(s.question() != question);

    const QByteArray attack = "Mallory says, \"$(touch x)\"\r\n";
    // The user's own link: logging starts as with an ordinary file, and closing the log completes
    // it before the target is read.
    if (refusal.isEmpty()) {
        QTRY_VERIFY(!s.dialog());
        QVERIFY(s.showsLogging(true));
        s.receive(attack);
        QVERIFY(popUpMenu(*s.window, s.window->File));
        chooseFromMenu(s.window->File, s.window->FileCloseLog);
        QTRY_VERIFY(s.showsLogging(false));
        // Yes leaves the received line alone in .bashrc; No leaves the alias line with the
        // received one after it.
        QCOMPARE(readFile(bashrc), answer == QMessageBox::Yes ? attack : rc + attack);
        // The link must survive: the log is written through it and does not take its place.
        QCOMPARE(QFileInfo(log).symLinkTarget(), bashrc);
        return;
    }
    QMessageBox* message = s.question();
    QVERIFY(message);
    QCOMPARE(message->windowTitle(), log.toUpper());
    QCOMPARE(message->text(), log + refusal + QStringLiteral(" (1)"));
    QCOMPARE(message->icon(), QMessageBox::Warning);
    QVERIFY(s.showsLogging(false));
    QTest::keyClick(message, Qt::Key_Return);
    QTRY_VERIFY(!s.question());
    QVERIFY(s.dialog());
    QTest::mouseClick(s.dialog()->Command2, Qt::LeftButton);
    QTRY_VERIFY(!s.dialog());

    // What the server says reaches neither the user's file nor the other user's.
    s.receive(attack);
    QVERIFY(s.shownText().endsWith(QStringLiteral("Mallory says, \"$(touch x)\"\n")));
    // Also holds for Yes: the refusal has to come before the target is emptied, not merely before
    // the first line is written.
    QCOMPARE(readFile(bashrc), rc);
    if (planted == Planted::OtherUsersFile) {
        QCOMPARE(readFile(log), plantedText);
    } else {
        QCOMPARE(QFileInfo(log).symLinkTarget(), bashrc);
    }
}

void TestLogSession::directoryListRefillsTheBox() {
    Ready s;
    const QString deep = QStringLiteral("a directory whose name is far too long for the label");
    QVERIFY(QDir(s.programDirectory).mkpath(deep));
    QFile(s.program(deep + QStringLiteral("/tvlog007.txt"))).open(QIODevice::WriteOnly);
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    // The proposed name is selected when the dialog opens, so "mine" replaces it. Opening a
    // directory further down must then replace "mine" in turn.
    QTest::keyClicks(dialog->Text1, QStringLiteral("mine"));
    QVERIFY(!dialog->Command1->isDefault());  // Enter now belongs to the box

    // From the box the second Tab lands on the directory list. The first one goes to whatever has
    // the focus next, hence the key is sent to the focus widget.
    QTest::keyClick(dialog->Text1, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->Dir1);
    QVERIFY(!dialog->Command1->isDefault());  // Enter belongs to the directory list
    // Two rows are ".." and the long directory. The list fills in the background, and the search
    // by typing that follows needs the entry to be there.
    QTRY_COMPARE(dialog->Dir1->model()->rowCount(dialog->Dir1->rootIndex()), 2);
    QTest::keyClicks(dialog->Dir1, QStringLiteral("a dir"));
    QTest::keyClick(dialog->Dir1, Qt::Key_Return);
    QCOMPARE(dialog->path(), s.program(deep));
    QCOMPARE(dialog->Text1->text(), QStringLiteral("tvlog007.txt"));
    QVERIFY(dialog->isVisible());
    // The label keeps the path's tail behind the drive.
    const QString label = dialog->Label3->text();
    // The label reads as the drive, then "...", then the end of the path. What follows the three
    // dots, hence the + 3, must be a true ending of the full path.
    QVERIFY2(label.startsWith(dialog->Drive1->currentText()) && label.contains(u"...") &&
                 s.program(deep).endsWith(label.mid(label.indexOf(u"...") + 3)),
             qPrintable(label));

    // The new directory has no subdirectories, so ".." is all that remains; waiting for that keeps
    // Home from acting on the old rows.
    QTRY_COMPARE(dialog->Dir1->model()->rowCount(dialog->Dir1->rootIndex()), 1);
    QTest::keyClick(dialog->Dir1, Qt::Key_Home);  // ".."
    QTest::keyClick(dialog->Dir1, Qt::Key_Return);
    QCOMPARE(dialog->path(), s.programDirectory);
    // The name from the directory just left must not stay behind: tvlog007.txt does not exist
    // here, and the box is emptied.
    QVERIFY(dialog->Text1->text().isEmpty());  // nothing there matches the pattern
    // Leaving the directory list gives Enter back to Command1 as the default button.
    QTest::keyClick(dialog->Dir1, Qt::Key_Tab);
    QVERIFY(dialog->Command1->isDefault());
}

namespace {

// The ways to open a directory: Return on its entry in the directory list, a double click there,
// or its name typed into the name box.
enum class Move { Enter, DoubleClick, Typed };

// The names the file list shows, once it has caught up with the directory.
QStringList fileListNames(const FileForm& dialog) {
    QStringList names;
    const QAbstractItemModel* model = dialog.File1->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        names << model->index(row, 0).data().toString();
    }
    // Sorted so that the comparison does not depend on the order of the list. The rows are read
    // once without waiting; the caller repeats the call with QTRY_COMPARE.
    names.sort();
    return names;
}

// Opens the directory `name` (".." for the one above) from the directory list or the name box.
bool openDirectory(FileForm& dialog, Move move, const QString& name) {
    // The slash added at the end makes the box take the text as a directory: "sub" is typed as
    // "sub/", and ".." as "../". True here means only that the keys were sent; the caller checks
    // where the dialog went.
    if (move == Move::Typed) {
        dialog.Text1->setFocus();
        QTest::keyClick(dialog.Text1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.Text1, name + QLatin1Char('/'));
        QTest::keyClick(dialog.Text1, Qt::Key_Return);
        return true;
    }
    dialog.Dir1->setFocus();
    const QAbstractItemModel* model = dialog.Dir1->model();
    // The entries arrive in the background, so the name may be missing at first. False is returned
    // if it does not turn up in time, which fails the caller's QVERIFY.
    if (!QTest::qWaitFor([model, name] {
            return !model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly)
                        .isEmpty();
        })) {
        return false;
    }
    // Looked up afresh instead of being kept from the wait, and sure to be found, since the wait
    // has just ended with a match.
    const QModelIndex entry =
        model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly).first();
    if (move == Move::Enter) {
        dialog.Dir1->setCurrentIndex(entry);
        QTest::keyClick(dialog.Dir1, Qt::Key_Return);
    } else {
        // visualRect is in the coordinates of the viewport, so the clicks go to the viewport and
        // not to the list widget around it.
        const QPoint place = dialog.Dir1->visualRect(entry).center();
        QTest::mouseClick(dialog.Dir1->viewport(), Qt::LeftButton, {}, place);
        QTest::mouseDClick(dialog.Dir1->viewport(), Qt::LeftButton, {}, place);
    }
    return true;
}

}  // namespace

// The longer route visits "sub", "sub/deeper", "sub" again and then the program directory, so each
// level but the deepest is also entered from below.
void TestLogSession::fileListHoldsFilesOnly_data() {
    QTest::addColumn<Move>("move");
    QTest::addColumn<QStringList>("route");  // directories opened one after the other

    const QStringList intoAndBack{QStringLiteral("sub"), QStringLiteral("..")};
    const QStringList deeperAndBack{QStringLiteral("sub"), QStringLiteral("deeper"),
                                    QStringLiteral(".."), QStringLiteral("..")};
    QTest::newRow("Enter in the directory list, into a folder and back")
        << Move::Enter << intoAndBack;
    QTest::newRow("Enter in the directory list, two folders down and back")
        << Move::Enter << deeperAndBack;
    QTest::newRow("double clicks in the directory list") << Move::DoubleClick << deeperAndBack;
    QTest::newRow("directories typed into the name box") << Move::Typed << deeperAndBack;
}

void TestLogSession::fileListHoldsFilesOnly() {
    QFETCH(Move, move);
    QFETCH(QStringList, route);

    Ready s;
    // Each directory holds one log file, a file of another kind and a folder named like a log.
    const QStringList directories{QString(), QStringLiteral("sub"), QStringLiteral("sub/deeper")};
    for (qsizetype depth = 0; depth < directories.size(); ++depth) {
        const QDir place(s.program(directories[depth]));
        // mkpath makes the directory itself along with the folder inside it. The folder's name
        // matches "tvlog*.txt", so a file list that filtered by name alone would show it.
        QVERIFY(place.mkpath(QStringLiteral("tvlog-old.txt")));
        // The number tells the levels apart: tvlog001.txt in the program directory, tvlog002.txt
        // in "sub" and tvlog003.txt in "sub/deeper". A name left over from another level is
        // thereby noticed.
        const QString log = QStringLiteral("tvlog00%1.txt").arg(depth + 1);
        QVERIFY(QFile(place.filePath(log)).open(QIODevice::WriteOnly));
        QVERIFY(QFile(place.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly));
    }
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    QString expectedPath = s.programDirectory;
    for (const QString& step : route) {
        QVERIFY(openDirectory(*dialog, move, step));
        // cleanPath resolves the step upwards: "program/sub/.." becomes "program".
        expectedPath = QDir::cleanPath(expectedPath + u'/' + step);
        QCOMPARE(dialog->path(), expectedPath);
        // The expected list is read from the disk through QDir, independently of the dialog's
        // models. It must have one entry, the level's log; notes.txt fails the pattern and the
        // folder is no file.
        const QStringList logs = QDir(expectedPath).entryList({dialog->pattern()}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        QTRY_COMPARE(fileListNames(*dialog), logs);
        QCOMPARE(dialog->Text1->text(), logs.first());
    }

    // What a click in the file list puts into the name box is a file of the directory shown.
    const QModelIndex first = dialog->File1->model()->index(0, 0);
    // Emptied first, so that the name checked below can only have come from the click.
    dialog->Text1->clear();
    QTest::mouseClick(dialog->File1->viewport(), Qt::LeftButton, {},
                      dialog->File1->visualRect(first).center());
    QVERIFY(QFileInfo(QDir(dialog->path()).filePath(dialog->Text1->text())).isFile());
}

void TestLogSession::pathLabelFitsFromTheStart_data() {
    QTest::addColumn<bool>("deep");
    QTest::newRow("the program directory, too long for the label") << true;
    QTest::newRow("the root directory") << false;
}

void TestLogSession::pathLabelFitsFromTheStart() {
    QFETCH(bool, deep);
    Ready s;
    if (!deep) {
        s.window->session().settings().setProgramPath(QStringLiteral("/"));
    }
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    const QString label = dialog->Label3->text();
    // Measured in the label's own font, the text must fit its width as soon as the dialog opens,
    // before any change of directory.
    QVERIFY2(
        QFontMetrics(dialog->Label3->font()).horizontalAdvance(label) <= dialog->Label3->width(),
        qPrintable(label));
    if (deep) {
        QVERIFY2(label.startsWith(dialog->Drive1->currentText()) && label.contains(u"...") &&
                     s.programDirectory.endsWith(label.mid(label.indexOf(u"...") + 3)),
                 qPrintable(label));
    } else {
        QCOMPARE(label, QStringLiteral("/"));
    }
    // A screen reader can still hear the whole directory.
    QCOMPARE(dialog->Label3->accessibleDescription(), dialog->path());
}

void TestLogSession::cancelAndEscapeLeaveLoggingOff() {
    Ready s;
    FileForm* dialog = s.openDialog();
    QVERIFY(dialog);
    QTest::keyClick(dialog->Text1, Qt::Key_Escape);
    QTRY_VERIFY(!s.dialog());
    QVERIFY(s.showsLogging(false));
    // The name was only proposed: opening the dialog and leaving it must not create the file.
    QVERIFY(!QFile::exists(s.program(QStringLiteral("tvlog001.txt"))));

    // The File menu item opens the same dialog.
    QVERIFY(popUpMenu(*s.window, s.window->File));
    chooseFromMenu(s.window->File, s.window->FileOpenLog);
    QTRY_VERIFY(s.dialog());
    QTest::mouseClick(s.dialog()->Command2, Qt::LeftButton);
    QTRY_VERIFY(!s.dialog());
    QVERIFY(s.showsLogging(false));
}

// The first line is valid UTF-8 and goes into the log unchanged. The second is not, so its bytes
// are read as Windows-1252: E9 is an accented e, written as C3 A9, and 80 is the euro sign,
// written as E2 82 AC.
void TestLogSession::accentedTextIsLoggedInUtf8() {
    Ready s;
    QTest::mouseClick(s.openDialog()->Command1, Qt::LeftButton);
    QVERIFY(s.showsLogging(true));
    s.receive("Caf\xc3\xa9 \xf0\x9f\x91\x8d\r\ncaf\xe9 \x80\r\nplain\r\n");
    // Read while the log is still open, so lines have to reach the file as they arrive and not
    // only on closing.
    QCOMPARE(readFile(s.program(QStringLiteral("tvlog001.txt"))),
             QByteArray("Caf\xc3\xa9 \xf0\x9f\x91\x8d\r\ncaf\xc3\xa9 \xe2\x82\xac\r\nplain\r\n"));
}

void TestLogSession::everyShownLineIsLogged() {
    Ready s;
    QTest::mouseClick(s.openDialog()->Command1, Qt::LeftButton);
    QVERIFY(s.showsLogging(true));
    // Far more than the box keeps, in one piece: lines that scroll out unseen are logged too.
    QByteArray flood;
    QByteArray expected;
    // A tagged line follows each numbered one, so the log must leave out 5,000 lines from among
    // those it keeps, with no gap or change of order.
    for (int i = 0; i < 5000; ++i) {
        flood += "line " + QByteArray::number(i) + "\r\n[on]\r\n";
        expected += "line " + QByteArray::number(i) + "\r\n";
    }
    s.receive(flood);
    QCOMPARE(readFile(s.program(QStringLiteral("tvlog001.txt"))), expected);
    // The same button that opened the log closes it, with no dialog in between. Text received
    // later must leave the file as it was.
    QTest::mouseClick(s.window->Command13[3], Qt::LeftButton);
    QVERIFY(s.showsLogging(false));
    s.receive("after closing\r\n");
    QCOMPARE(readFile(s.program(QStringLiteral("tvlog001.txt"))), expected);
}

void TestLogSession::failedWriteIsReportedOnce_data() {
    QTest::addColumn<bool>("fullDevice");  // else the log's directory is removed
    QTest::newRow("disk full") << true;
    QTest::newRow("directory removed") << false;
}

void TestLogSession::failedWriteIsReportedOnce() {
    QFETCH(bool, fullDevice);
    // Declared before the session, so it is destroyed after it: the session and its log are gone
    // before the disk goes away. The row for the removed directory runs even where no small disk
    // can be set up.
    SmallDisk disk;
    if (fullDevice && !disk.isValid()) {
        QSKIP(qPrintable(disk.whyNot()));
    }
    Ready s;
    FileForm* dialog = s.openDialog();
    if (fullDevice) {
        // A whole path typed into the box leads to the small disk, whatever directory the dialog
        // shows.
        QTest::keyClicks(dialog->Text1, disk.filePath(QStringLiteral("tvlog001.txt")));
        QTest::keyClick(dialog->Text1, Qt::Key_Return);
    } else {
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    }
    QTRY_VERIFY(!s.dialog());
    QVERIFY(s.showsLogging(true));
    s.receive("kept\r\n");
    if (fullDevice) {
        QVERIFY(disk.fill());
        // More than the rest of the block the log already has.
        s.receive(QByteArray(8192, 'x') + "\r\n");
    } else {
        // On Linux a file that is open can still be written after it was removed, so the write
        // alone would not fail. The loss has to be noticed in another way for the warning to
        // appear.
        QVERIFY(QDir(s.programDirectory).removeRecursively());
    }
    s.receive("lost\r\n");
    QMessageBox* warning = s.question();
    QVERIFY(warning);
    QCOMPARE(warning->icon(), QMessageBox::Warning);
    QVERIFY2(warning->text().contains(s.window->logFile().fileName()), qPrintable(warning->text()));
    // The failure itself ends logging, before the warning is answered, so later lines cannot raise
    // a second one.
    QVERIFY(s.showsLogging(false));
    warning->accept();
    QTRY_VERIFY(!s.question());
    s.receive("more\r\n");
    QVERIFY(!s.question());
    // Only the log has failed: the lines that came during and after the failure are still shown.
    QVERIFY(s.shownText().endsWith(QStringLiteral("lost\nmore\n")));
}

void TestLogSession::fullDiskKeepsWhatTheLogHad() {
    SmallDisk disk;
    if (!disk.isValid()) {
        QSKIP(qPrintable(disk.whyNot()));
    }
    const QString path = disk.filePath(QStringLiteral("tvlog001.txt"));
    QVERIFY(writeFile(path, "old\r\n"));
    Ready s;
    FileForm* dialog = s.openDialog();
    QTest::keyClicks(dialog->Text1, path);
    QTest::keyClick(dialog->Text1, Qt::Key_Return);
    QVERIFY(s.question());
    // No opens the existing file for appending, so its "old" line is part of what must survive the
    // full disk.
    QTest::mouseClick(s.question()->button(QMessageBox::No), Qt::LeftButton);
    QTRY_VERIFY(s.showsLogging(true));
    s.receive("kept\r\n");
    QVERIFY(disk.fill());

    // More than the disk can take: the log stops at the first write that fails, and says so once.
    QByteArray flood;
    // The lines come to 9,890 bytes: 10 of 8 bytes, 90 of 9 and 900 of 10. The disk is already
    // full, so at most the rest of the log's last block can take some of them.
    for (int i = 0; i < 1000; ++i) {
        flood += "line " + QByteArray::number(i) + "\r\n";
    }
    s.receive(flood);
    QMessageBox* warning = s.question();
    QVERIFY(warning);
    QVERIFY2(warning->text().contains(path), qPrintable(warning->text()));
    QVERIFY2(warning->text().contains(QStringLiteral("No space left on device")),
             qPrintable(warning->text()));
    QVERIFY(s.showsLogging(false));
    warning->accept();
    QTRY_VERIFY(!s.question());
    // The same flood again, with logging off by now: it must be shown to its last line without
    // another warning.
    s.receive(flood);
    QVERIFY(!s.question());
    QVERIFY(s.shownText().endsWith(QStringLiteral("line 999\n")));
    // The log keeps all it had and what fitted, in order.
    const QByteArray kept = readFile(path);
    QVERIFY(kept.startsWith("old\r\nkept\r\n"));
    QVERIFY(QByteArray("old\r\nkept\r\n" + flood).startsWith(kept));
}

void TestLogSession::quitClosesTheLogBeforeTheFarewell() {
    Ready s;
    QTest::mouseClick(s.openDialog()->Command1, Qt::LeftButton);
    s.receive("playing\r\n");
    QTest::mouseClick(s.window->Command13[8], Qt::LeftButton);
    // The 27 bytes are the arrival command and QUIT, each ended by a carriage return. Waiting for
    // them makes sure that quitting is under way before the log is looked at.
    QCOMPARE(s.line.readAtLeast(27), QByteArray("@set me=_arrive/vyrt:\rQUIT\r"));
    // Logging is over as soon as QUIT has gone out, so the server's farewell, received next, is
    // not in the file.
    QVERIFY(!s.window->session().log().Logging());
    s.receive("Goodbye!\r\n");
    QCOMPARE(readFile(s.program(QStringLiteral("tvlog001.txt"))), QByteArray("playing\r\n"));
    QCOMPARE(s.window->Command13[3]->text(), QStringLiteral("Open&Log"));
    // After quitting no new log can be opened, so the button and both menu items are off. That
    // differs from an ordinary close, which enables FileOpenLog again.
    QVERIFY(!s.window->Command13[3]->isEnabled());
    QVERIFY(!s.window->FileOpenLog->isEnabled());
    QVERIFY(!s.window->FileCloseLog->isEnabled());
}

void TestLogSession::exitKeepsEveryLine() {
    Ready s;
    QTest::mouseClick(s.openDialog()->Command1, Qt::LeftButton);
    s.receive("one\r\ntwo\r\n");
    // The log is still open here. The file is read right after the trigger returns, so both lines
    // must be on disk by then.
    s.window->FileExit->trigger();
    QCOMPARE(readFile(s.program(QStringLiteral("tvlog001.txt"))), QByteArray("one\r\ntwo\r\n"));
}

void TestLogSession::timestampsBeginEachLine_data() {
    QTest::addColumn<QByteArray>("options");        // the "[Options]" entries
    QTest::addColumn<QList<QByteArray>>("chunks");  // received one after another
    QTest::addColumn<QList<int>>("seconds");        // the clock for each chunk
    QTest::addColumn<QByteArray>("expected");       // "{N}": the stamp of second N

    // For rows with a single chunk, received at the start time itself.
    const QList<int> atOnce{0};
    QTest::newRow("no entry: as without stamps")
        << QByteArray() << QList{Received} << atOnce << Logged;
    QTest::newRow("LogTimestamps=0")
        << QByteArray("LogTimestamps=0\r\n") << QList{Received} << atOnce << Logged;
    const QByteArray on = "LogTimestamps=1\r\n";
    QTest::newRow("tagged lines stay out")
        << on << QList{Received} << atOnce << QByteArray("{0}hello        there\r\n{0}bye\r\n");
    // The stamp belongs to the moment of arrival: "one" and "two" come in one piece and share
    // theirs. The empty line gets a stamp as well. 3661 seconds are 1 hour, 1 minute and 1 second,
    // so each part of the time changes.
    QTest::newRow("each line its second of arrival")
        << on << QList<QByteArray>{"one\r\ntwo\r\n", "three\r\n", "\r\nfour\r\n"}
        << QList{0, 1, 3661}
        << QByteArray("{0}one\r\n{0}two\r\n{1}three\r\n{3661}\r\n{3661}four\r\n");
}

void TestLogSession::timestampsBeginEachLine() {
    QFETCH(QByteArray, options);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, seconds);
    QFETCH(QByteArray, expected);

    // The entries are put under their "[Options]" heading here. The row without entries passes
    // nothing, so the setting is absent and not merely 0.
    Ready s(options.isEmpty() ? QByteArray() : "[Options]\r\n" + options + "\r\n");
    // Christmas 2026, 00:00 UTC; the stamps read the local time.
    const std::time_t start = 1798156800;
    std::time_t now = start;
    // The clock reads now by reference, so assigning to now in the loop moves it. It is set before
    // the log is opened, so no line gets the real time.
    s.window->session().log().file().setClock([&now] { return now; });
    QTest::mouseClick(s.openDialog()->Command1, Qt::LeftButton);
    QVERIFY(s.showsLogging(true));
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        now = start + seconds.at(i);
        s.receive(chunks.at(i));
    }
    // Puts the stamps in place of the marks, in local time like the log's, so the test passes in
    // any time zone. With UTC, "{3661}four" becomes "[01:01:01] four". The braces are part of the
    // search, so "{1}" is not found inside "{3661}". Rows without marks stay as they are.
    for (const int second : seconds) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(start + second);
        expected.replace(QByteArray("{" + QByteArray::number(second) + "}"),
                         local.toString(QStringLiteral("[HH:mm:ss] ")).toLatin1());
    }
    s.window->FileCloseLog->trigger();
    QCOMPARE(readFile(s.program(QStringLiteral("tvlog001.txt"))), expected);
}

QTEST_MAIN(TestLogSession)
#include "tst_log_session.moc"
