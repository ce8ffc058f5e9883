/*
 * Runs a session log against real files in temporary directories and compares the bytes,
 * permissions and error numbers that come out. Text goes in through append, is held back, and
 * reaches the file at flush or close. open gives 0 or an error number, which
 * LogOpenResult::fromError sorts into a kind, a number and a description. The tests share no
 * state: each builds its own directory and log, and the slots ending in _data supply rows to the
 * test of the same name.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <ctime>

#include "log/session_log.h"
#include "small_disk.h"
#include "test_files.h"

using namespace tavolin;
using tavolin::testing::readFile;
using tavolin::testing::writeFile;

namespace {

// The path is repeated as the caller gave it, so the row for a link expects the name of the link
// and not that of the pipe it leads to.
QString notRegularFile(const QString& path) {
    return path +
           QStringLiteral(" is not a regular file: a log is written only to a regular file.");
}

}  // namespace

// Qt Test finds these slots by name and pairs a test with its table through the _data suffix, so
// both names of a pair have to change together.
class TestSessionLog : public QObject {
    Q_OBJECT
private slots:
    void linesReachTheFileWhenFlushed();
    void timestampBeginsALineShownInPieces();
    void overwriteOrAppend_data();
    void overwriteOrAppend();
    void newLogIsTheUsersAlone_data();
    void newLogIsTheUsersAlone();
    void openErrors_data();
    void openErrors();
    void failedWriteClosesTheLog_data();
    void failedWriteClosesTheLog();
};

void TestSessionLog::linesReachTheFileWhenFlushed() {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("tvlog001.txt"));
    SessionLog log;
    QCOMPARE(log.open(path, SessionLog::Mode::Overwrite), 0);
    log.append(u"first", true);
    log.append(u"second", true);
    QCOMPARE(readFile(path), QByteArray());  // one write per received chunk, none per line
    QVERIFY(log.flush());
    QCOMPARE(readFile(path), QByteArray("first\r\nsecond\r\n"));
    QVERIFY(log.sync());
    // Left unflushed on purpose: the next check passes only if close writes out what is still held
    // back.
    log.append(u"third", true);
    QVERIFY(log.close());
    QCOMPARE(readFile(path), QByteArray("first\r\nsecond\r\nthird\r\n"));
    QVERIFY(!log.isOpen());
}

// The clock is a variable the test moves by hand. "he" is written at second 0 and "llo" at second
// 2, yet the line carries one stamp, that of second 0, because the stamp belongs to the line's
// first piece. The flush in between must not make the log think a new line has begun.
void TestSessionLog::timestampBeginsALineShownInPieces() {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("tvlog001.txt"));
    const std::time_t start = 1798156800;
    std::time_t now = start;
    const auto stamp = [&](int second) {
        return QDateTime::fromSecsSinceEpoch(start + second)
            .toString(QStringLiteral("[HH:mm:ss] "))
            .toLatin1();
    };
    SessionLog log;
    log.setTimestamps(true);
    log.setClock([&now] { return now; });
    QCOMPARE(log.open(path, SessionLog::Mode::Overwrite), 0);
    log.append(u"he", false);
    QVERIFY(log.flush());
    now += 2;
    log.append(u"llo", false);
    log.append(u"", true);
    // The first empty append ends "hello"; this one is a whole line of its own, so it gets a stamp
    // although it holds no text.
    log.append(u"", true);
    log.append(u"café", false);
    QVERIFY(log.close());
    // A log opened again starts a line, also after one left open.
    QCOMPARE(log.open(path, SessionLog::Mode::Append), 0);
    log.append(u"again", true);
    QVERIFY(log.close());
    // The unfinished "café" line gets no line end at close, so the stamp of the reopened log
    // follows it directly. The two bytes c3 a9 show that the text is written as UTF-8.
    QCOMPARE(readFile(path), stamp(0) + "hello\r\n" + stamp(2) + "\r\n" + stamp(2) + "caf\xc3\xa9" +
                                 stamp(2) + "again\r\n");
}

void TestSessionLog::overwriteOrAppend_data() {
    QTest::addColumn<SessionLog::Mode>("mode");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("overwrite") << SessionLog::Mode::Overwrite << QByteArray("new\r\n");
    QTest::newRow("append") << SessionLog::Mode::Append << QByteArray("old\r\nnew\r\n");
}

void TestSessionLog::overwriteOrAppend() {
    QFETCH(SessionLog::Mode, mode);
    QFETCH(QByteArray, expected);
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("tvlog001.txt"));
    QVERIFY(writeFile(path, "old\r\n"));
    SessionLog log;
    QCOMPARE(log.open(path, mode), 0);
    log.append(u"new", true);
    QVERIFY(log.close());
    QCOMPARE(readFile(path), expected);
}

void TestSessionLog::newLogIsTheUsersAlone_data() {
    QTest::addColumn<int>("existing");  // the mode of the log there before; -1: none
    QTest::addColumn<SessionLog::Mode>("mode");
    QTest::addColumn<int>("expected");
    QTest::newRow("a new log") << -1 << SessionLog::Mode::Overwrite << 0600;
    QTest::newRow("an existing log, overwritten") << 0644 << SessionLog::Mode::Overwrite << 0644;
    QTest::newRow("an existing log, appended to") << 0640 << SessionLog::Mode::Append << 0640;
}

void TestSessionLog::newLogIsTheUsersAlone() {
    QFETCH(int, existing);
    QFETCH(SessionLog::Mode, mode);
    QFETCH(int, expected);
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("tvlog001.txt"));
    // The POSIX calls below take bytes, so the name is encoded in the same way Qt encodes file
    // names.
    const QByteArray name = QFile::encodeName(path);
    if (existing >= 0) {
        QVERIFY(writeFile(path, "old\r\n"));
        // chmod sets the mode exactly, whereas a mode given at creation would be cut down by the
        // process's mask.
        QCOMPARE(::chmod(name.constData(), mode_t(existing)), 0);
    }
    // A mask of 022 still lets group and others read, so a file created with 0666 would end as
    // 0644. The expected 0600 therefore has to come from the log itself. The old mask is put back
    // before the first check, because a failing QCOMPARE returns at once and would leave the mask
    // changed for later tests.
    const mode_t oldMask = ::umask(022);
    SessionLog log;
    const int error = log.open(path, mode);
    ::umask(oldMask);
    QCOMPARE(error, 0);
    log.append(u"a password typed where the server echoes it", true);
    QVERIFY(log.close());
    struct stat status {};
    QCOMPARE(::stat(name.constData(), &status), 0);
    // Drops the file type bits of st_mode and keeps the permission bits, which are compared with
    // the octal values in the table.
    QCOMPARE(int(status.st_mode & 07777), expected);
}

void TestSessionLog::openErrors_data() {
    // In a fresh directory holding "dir/", "socket", "pipe" (nobody reads it), "held" (a pipe
    // that a reader holds open and never reads) and "link" (a link to "held").
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("number");

    const int badName = LogOpenResult::BadFileName;
    const int access = LogOpenResult::PathAccessError;
    QTest::newRow("empty name") << QString() << badName << 64;
    QTest::newRow("wildcard") << QStringLiteral("tvlog*.txt") << badName << 64;
    QTest::newRow("question mark") << QStringLiteral("tvlog?.txt") << badName << 64;
    QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('x')) << badName << 64;
    QTest::newRow("a directory") << QStringLiteral("dir") << access << 75;
    QTest::newRow("no such directory") << QStringLiteral("none/tvlog001.txt") << access << 75;
    // The wildcard stands in the directory part, and the answer is the path error of a missing
    // directory, not the bad file name that a wildcard in the last part gives.
    QTest::newRow("wildcard in a missing directory")
        << QStringLiteral("a*/tvlog001.txt") << access << 75;
    // Even the superuser may not create files here.
    QTest::newRow("no permission") << QStringLiteral("/sys/tvlog001.txt") << access << 75;
    // Anything but a regular file is refused before it is opened, with the same number as a
    // pipe nobody reads.
    const int other = LogOpenResult::OtherError;
    QTest::newRow("a socket") << QStringLiteral("socket") << other << ENXIO;
    QTest::newRow("a pipe nobody reads") << QStringLiteral("pipe") << other << ENXIO;
    QTest::newRow("a pipe a reader holds open") << QStringLiteral("held") << other << ENXIO;
    QTest::newRow("a link to a pipe") << QStringLiteral("link") << other << ENXIO;
    QTest::newRow("a device") << QStringLiteral("/dev/null") << other << ENXIO;
}

void TestSessionLog::openErrors() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, number);

    QTemporaryDir directory;
    QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("dir")));
    QLocalServer socket;
    QVERIFY(socket.listen(directory.filePath(QStringLiteral("socket"))));
    for (const char* pipe : {"pipe", "held"}) {
        QCOMPARE(
            ::mkfifo(QFile::encodeName(directory.filePath(QLatin1String(pipe))).constData(), 0644),
            0);
    }
    // The target is relative, so it resolves from the link's own directory and reaches the pipe
    // made above.
    QVERIFY(QFile::link(QStringLiteral("held"), directory.filePath(QStringLiteral("link"))));
    // Without O_NONBLOCK this open would wait for a writer and the test would hang. With a reader
    // present, opening "held" for writing would succeed, so the ENXIO expected for it has to come
    // from a check of the file type.
    const int reader =
        ::open(QFile::encodeName(directory.filePath(QStringLiteral("held"))).constData(),
               O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    // Absolute and empty names go to the log unchanged; the others are placed in the temporary
    // directory.
    const QString path =
        name.startsWith(QLatin1Char('/')) || name.isEmpty() ? name : directory.filePath(name);
    SessionLog log;
    const int error = log.open(path, SessionLog::Mode::Overwrite);
    const LogOpenResult result = LogOpenResult::fromError(error, log.errorString());
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.number, number);
    QVERIFY(!log.isOpen());
    if (kind == LogOpenResult::OtherError) {
        QCOMPARE(result.description, notRegularFile(path));
    }
    // Not a byte reached the pipe.
    char byte = 0;
    // read gives 0 when no writer has the pipe open and -1 when one has but sent nothing, so 1 is
    // the one result that shows a byte got through.
    QVERIFY(::read(reader, &byte, 1) <= 0);
    ::close(reader);
    // The filter leaves out directories, links, pipes and sockets, so the count is of regular
    // files and shows that a refused open leaves none behind.
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files | QDir::NoSymLinks).size(), 0);
}

void TestSessionLog::failedWriteClosesTheLog_data() {
    QTest::addColumn<bool>("fullDevice");  // else the log's directory is removed
    QTest::addColumn<QString>("reason");
    QTest::newRow("disk full") << true << QStringLiteral("No space left on device");
    QTest::newRow("directory removed") << false << QStringLiteral("The file was removed.");
}

void TestSessionLog::failedWriteClosesTheLog() {
    QFETCH(bool, fullDevice);
    QFETCH(QString, reason);

    testing::SmallDisk disk;
    // The small disk matters to the first row alone; the other row runs even where no such disk
    // can be made.
    if (fullDevice && !disk.isValid()) {
        QSKIP(qPrintable(disk.whyNot()));
    }
    QTemporaryDir directory;
    QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("logs")));
    const QString path = fullDevice ? disk.filePath(QStringLiteral("tvlog001.txt"))
                                    : directory.filePath(QStringLiteral("logs/tvlog001.txt"));
    SessionLog log;
    QCOMPARE(log.open(path, SessionLog::Mode::Overwrite), 0);
    log.append(u"kept", true);
    QVERIFY(log.flush());
    if (fullDevice) {
        QVERIFY(disk.fill());
    } else {
        // On Unix, writing to a file already removed still succeeds, so no write error arises
        // here. The row passes only if the log finds out about the removal itself.
        QVERIFY(QDir(directory.filePath(QStringLiteral("logs"))).removeRecursively());
    }
    // More than a block, so that the full disk cannot take it.
    log.append(QString(64 * 1024, QLatin1Char('x')), true);
    QVERIFY(!log.flush());
    QCOMPARE(log.errorString(), reason);
    QVERIFY(!log.isOpen());
    // Closed, the log has nothing more to report.
    log.append(u"after", true);
    // The failure was reported once, by the flush that met it. Text appended after that is
    // dropped, and flush and close succeed again.
    QVERIFY(log.flush());
    QVERIFY(log.close());
}

// The log needs no window, so the tests run without a display. The .moc file is included because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSessionLog)
#include "tst_session_log.moc"
