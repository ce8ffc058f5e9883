#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

#include "log/session_log.h"

using namespace tavolin;

namespace {

QByteArray content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class TestSessionLog : public QObject {
    Q_OBJECT
private slots:
    void linesReachTheFileWhenFlushed();
    void overwriteOrAppend_data();
    void overwriteOrAppend();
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
    QCOMPARE(content(path), QByteArray());  // one write per received chunk, none per line
    QVERIFY(log.flush());
    QCOMPARE(content(path), QByteArray("first\r\nsecond\r\n"));
    QVERIFY(log.sync());
    log.append(u"third", true);
    QVERIFY(log.close());
    QCOMPARE(content(path), QByteArray("first\r\nsecond\r\nthird\r\n"));
    QVERIFY(!log.isOpen());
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
    write(path, "old\r\n");
    SessionLog log;
    QCOMPARE(log.open(path, mode), 0);
    log.append(u"new", true);
    QVERIFY(log.close());
    QCOMPARE(content(path), expected);
}

void TestSessionLog::openErrors_data() {
    QTest::addColumn<QString>("name");  // in a fresh directory holding "dir/" and "socket"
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
    QTest::newRow("wildcard in a missing directory")
        << QStringLiteral("a*/tvlog001.txt") << access << 75;
    // Even the superuser may not create files here.
    QTest::newRow("no permission") << QStringLiteral("/sys/tvlog001.txt") << access << 75;
    QTest::newRow("a socket") << QStringLiteral("socket") << int(LogOpenResult::OtherError)
                              << ENXIO;
    QTest::newRow("a pipe nobody reads fails at once")
        << QStringLiteral("pipe") << int(LogOpenResult::OtherError) << ENXIO;
}

void TestSessionLog::openErrors() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, number);

    QTemporaryDir directory;
    QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("dir")));
    QLocalServer socket;
    QVERIFY(socket.listen(directory.filePath(QStringLiteral("socket"))));
    QCOMPARE(
        ::mkfifo(QFile::encodeName(directory.filePath(QStringLiteral("pipe"))).constData(), 0644),
        0);
    const QString path =
        name.startsWith(QLatin1Char('/')) || name.isEmpty() ? name : directory.filePath(name);
    SessionLog log;
    const LogOpenResult result =
        LogOpenResult::fromError(log.open(path, SessionLog::Mode::Overwrite));
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.number, number);
    QVERIFY(!log.isOpen());
    if (kind == LogOpenResult::OtherError) {
        QCOMPARE(result.description, QStringLiteral("No such device or address"));
    }
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files).size(), 0);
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

    QTemporaryDir directory;
    QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("logs")));
    const QString path = fullDevice ? QStringLiteral("/dev/full")
                                    : directory.filePath(QStringLiteral("logs/tvlog001.txt"));
    SessionLog log;
    QCOMPARE(log.open(path, SessionLog::Mode::Overwrite), 0);
    if (!fullDevice) {
        log.append(u"kept", true);
        QVERIFY(log.flush());
        QVERIFY(QDir(directory.filePath(QStringLiteral("logs"))).removeRecursively());
    }
    log.append(u"lost", true);
    QVERIFY(!log.flush());
    QCOMPARE(log.errorString(), reason);
    QVERIFY(!log.isOpen());
    // Closed, the log has nothing more to report.
    log.append(u"after", true);
    QVERIFY(log.flush());
    QVERIFY(log.close());
}

QTEST_GUILESS_MAIN(TestSessionLog)
#include "tst_session_log.moc"
