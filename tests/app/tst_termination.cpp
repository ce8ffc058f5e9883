/*
 * Runs a target program in a child process, with COM 2 on a pseudo-terminal where the test plays
 * the modem, and ends it by a signal or by closing its window. Each run must then exit by itself
 * with the right code, give up the lock on the line and leave its log and recording complete. The
 * child prints "open" once the line is up; after that it takes one command a line and answers each
 * with "ok" and the command. The lock has to be looked up while the line is open, since its path
 * is needed afterwards to see that it is gone.
 */
#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "pseudo_terminal.h"
#include "test_files.h"

using tavolin::testing::PseudoTerminal;
using tavolin::testing::readFile;
using tavolin::testing::writeFile;

namespace {

// Where the serial port library keeps its lock for `device`, if it holds one.
QString lockFileOf(const QString& device) {
    // Dropping the five characters of "/dev/" and replacing slashes turns /dev/pts/3 into
    // LCK..pts_3.
    const QString name =
        QStringLiteral("LCK..") + device.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    // The first directory that holds the file wins. Callers insist on a result that is not empty,
    // because the later check that the lock is gone would pass for an empty path.
    for (const QString& directory : {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
                                     QStringLiteral("/var/spool/locks"),
                                     QStringLiteral("/var/spool/uucp"), QDir::tempPath()}) {
        const QString path = QDir(directory).filePath(name);
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return {};
}

// The program in a child process, in a fresh working directory whose settings point COM 2 at
// the pseudo-terminal the test plays the modem on.
class Program {
public:
    explicit Program(const PseudoTerminal& line) {
        writeFile(directory.filePath(QStringLiteral("TAVOLIN.INI")),
                  "[Directories]\r\nProgramPath=" + QFile::encodeName(directory.path()) +
                      "/\r\nPicturePath=\r\n\r\n[Ports]\r\nCOM2=" +
                      line.devicePath().toLocal8Bit() + "\r\n\r\n");
        process.setWorkingDirectory(directory.path());
        process.setProgram(QStringLiteral(TERMINATION_TARGET));
        process.start();
    }

    // The next line the program wrote, without its line end.
    QByteArray answer() {
        // Waits up to 20 seconds with events running, so that output can arrive. The text returned
        // on a timeout matches no expected answer and shows up in the failure message.
        if (!QTest::qWaitFor([this] { return process.canReadLine(); }, 20000)) {
            return "(no answer)";
        }
        return process.readLine().trimmed();
    }

    // Has the program do `command` and waits for it to be done.
    bool order(const QByteArray& command) {
        // The child echoes the command, so "type look" must bring "ok type look". Waiting for that
        // keeps commands from overlapping.
        process.write(command + '\n');
        return answer() == "ok " + command;
    }

    QString file(const QString& name) const { return directory.filePath(name); }

    // Declared before the process so that it is destroyed after it: a child still running is
    // killed before its working directory is removed.
    QTemporaryDir directory;
    QProcess process;
};

// How the program is ended.
enum class Ending { Signal, WindowClosed };

}  // namespace

// Lets the enum be a column type in a test table; it must stand at global scope, outside the
// namespace above.
Q_DECLARE_METATYPE(Ending)

class TestTermination : public QObject {
    Q_OBJECT
private slots:
    void signalClosesTheLineAndEnds_data();
    void signalClosesTheLineAndEnds();
    void endingKeepsTheLogAndTheRecording_data();
    void endingKeepsTheLogAndTheRecording();
};

void TestTermination::signalClosesTheLineAndEnds_data() {
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestTermination::signalClosesTheLineAndEnds() {
    QFETCH(int, signal);

    PseudoTerminal line;
    QVERIFY(line.isValid());
    QTemporaryDir directory;
    QVERIFY(writeFile(directory.filePath(QStringLiteral("TAVOLIN.INI")),
                      "[Ports]\r\nCOM2=" + line.devicePath().toLocal8Bit() + "\r\n\r\n"));

    QProcess program;
    program.setWorkingDirectory(directory.path());
    program.setProgram(QStringLiteral(TERMINATION_TARGET));
    program.start();
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 20000);
    QCOMPARE(program.readLine(), QByteArray("open\n"));
    // The modem setup string is 20 characters and a carriage return, hence 21 bytes.
    QCOMPARE(line.readAtLeast(21), QByteArray("AT&FE1M1Q0V1X1S11=60\r"));
    const QString lock = lockFileOf(line.devicePath());
    QVERIFY2(!lock.isEmpty(), "the open line holds a lock");

    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // The shell's convention for a signal, so 143 for SIGTERM (15). Together with NormalExit it
    // shows that the program caught the signal and left by itself.
    QCOMPARE(program.exitCode(), 128 + signal);
    QVERIFY2(!QFileInfo::exists(lock), qPrintable(lock));
}

void TestTermination::endingKeepsTheLogAndTheRecording_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << Ending::Signal << SIGTERM;
    QTest::newRow("SIGHUP") << Ending::Signal << SIGHUP;
    // No signal is sent in this row, so the 0 is only a filler and the expected exit code is 0.
    QTest::newRow("window closed") << Ending::WindowClosed << 0;
}

void TestTermination::endingKeepsTheLogAndTheRecording() {
    QFETCH(Ending, ending);
    QFETCH(int, signal);

    PseudoTerminal line;
    QVERIFY(line.isValid());
    Program program(line);
    QVERIFY(program.process.waitForStarted());
    QCOMPARE(program.answer(), QByteArray("open"));
    QCOMPARE(line.readAtLeast(21), QByteArray("AT&FE1M1Q0V1X1S11=60\r"));
    const QString lock = lockFileOf(line.devicePath());
    QVERIFY2(!lock.isEmpty(), "the open line holds a lock");

    QVERIFY(program.order("initialize"));
    // The three lines are 52, 18 and 19 bytes long with their carriage returns, 89 in all.
    QCOMPARE(line.readAtLeast(89),
             QByteArray("@set me=_arrive/vyrt:&[vyrt] {ref:here} {name:here}\r"
                        "OUTPUTPREFIX [on]\rOUTPUTSUFFIX [off]\r"));
    QVERIFY(program.order("log"));
    QVERIFY(program.order("record"));
    QVERIFY(program.order("type look"));
    QCOMPARE(line.readAtLeast(5), QByteArray("look\r"));
    // The [on] line is the prefix asked for during initialization; it must not reach the log.
    line.write("You see a fountain.\r\n[on]\r\nA bird sings.\r\n");
    line.waitUntilTaken();
    QVERIFY(program.order("type north"));
    QCOMPARE(line.readAtLeast(6), QByteArray("north\r"));
    // Taken off the line means shown and logged: the program reads and shows in one step.
    line.write("Rain falls.\r\nhalf a li");
    line.waitUntilTaken();

    if (ending == Ending::Signal) {
        ::kill(static_cast<pid_t>(program.process.processId()), signal);
    } else {
        // Written directly and not through order(), since the test now waits for the exit and not
        // for an answer.
        program.process.write("close\n");
    }
    QVERIFY(program.process.waitForFinished(20000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), ending == Ending::Signal ? 128 + signal : 0);
    // Neither the [on] marker nor the unfinished "half a li" is in the log; only whole lines are.
    QCOMPARE(readFile(program.file(QStringLiteral("tvlog001.txt"))),
             QByteArray("You see a fountain.\r\nA bird sings.\r\nRain falls.\r\n"));
    // Holds just the two lines typed after recording began, not the initialization sent before it.
    QCOMPARE(readFile(program.file(QStringLiteral("Macro1.CMD"))), QByteArray("look\r\nnorth\r\n"));
    QVERIFY2(!QFileInfo::exists(lock), qPrintable(lock));
}

QTEST_GUILESS_MAIN(TestTermination)
#include "tst_termination.moc"
