/*
 * Runs a LogKeeper on a real file in a temporary directory and checks when a log runs, what
 * reaches the disk and what is told through its signals. A log is opened first and runs only after
 * dialogFinished() confirms it; then text is appended and the log is flushed, closed or shut down.
 */
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "session/log_keeper.h"
#include "test_files.h"

using namespace tavolin;
using namespace Qt::StringLiterals;
using tavolin::testing::readFile;

namespace {

// A log kept for a session that is ready while `ready` says so, with what it tells recorded.
struct Kept {
    Kept() {
        QObject::connect(&keeper, &LogKeeper::loggingChanged,
                         [this](bool logging) { told << logging; });
        QObject::connect(&keeper, &LogKeeper::warning,
                         [this](const QString& text) { warnings << text; });
    }
    QString path() const { return QDir(directory.path()).filePath(u"tvlog001.txt"_s); }
    // Opens the log as the log dialog does, and ends the dialog accepted.
    void start() {
        QCOMPARE(keeper.open({path(), SessionLog::Mode::Overwrite}).kind, LogOpenResult::Opened);
        keeper.dialogFinished(true);
    }

    // Members are destroyed in reverse order, so the keeper goes before the directory that holds
    // its file.
    QTemporaryDir directory;
    bool ready = true;
    // The callback reads `ready` at each call, so a test can end the session after the keeper is
    // built.
    LogKeeper keeper{[this] { return ready; }};
    QList<bool> told;
    QStringList warnings;
};

}  // namespace

class TestLogKeeper : public QObject {
    Q_OBJECT
private slots:
    void dialogDecidesWhetherTheLogRuns_data();
    void dialogDecidesWhetherTheLogRuns();
    void closingWritesWhatIsLeft();
    void failedWriteClosesTheLogAndWarnsOnce();
    void shutDownTellsNoOne();
};

void TestLogKeeper::dialogDecidesWhetherTheLogRuns_data() {
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("ready");  // a line that failed meanwhile ended the session
    QTest::addColumn<bool>("runs");
    QTest::newRow("accepted") << true << true << true;
    QTest::newRow("cancelled") << false << true << false;
    QTest::newRow("session ended meanwhile") << true << false << false;
}

void TestLogKeeper::dialogDecidesWhetherTheLogRuns() {
    QFETCH(bool, accepted);
    QFETCH(bool, ready);
    QFETCH(bool, runs);
    Kept k;
    QCOMPARE(k.keeper.open({k.path(), SessionLog::Mode::Overwrite}).kind, LogOpenResult::Opened);
    // Set between open() and dialogFinished(), as when the session ends while the dialog is still
    // up.
    k.ready = ready;
    k.keeper.dialogFinished(accepted);
    QCOMPARE(k.keeper.Logging(), runs);
    // The outcome is told exactly once, a log that does not run included: cancelling gives
    // {false}, not an empty list.
    QCOMPARE(k.told, QList<bool>{runs});
    QCOMPARE(k.warnings, QStringList());
}

void TestLogKeeper::closingWritesWhatIsLeft() {
    Kept k;
    k.start();
    k.keeper.file().append(u"kept", true);
    k.keeper.close();
    QVERIFY(!k.keeper.Logging());
    // The line end comes from append()'s second argument, so "kept" is read back as "kept\r\n".
    QCOMPARE(readFile(k.path()), QByteArray("kept\r\n"));
    QCOMPARE(k.told, (QList<bool>{true, false}));
    // Closing a log that does not run tells nothing.
    k.keeper.close();
    QCOMPARE(k.told, (QList<bool>{true, false}));
    QCOMPARE(k.warnings, QStringList());
}

void TestLogKeeper::failedWriteClosesTheLogAndWarnsOnce() {
    Kept k;
    k.start();
    const QString path = k.path();
    // With the directory gone the open log has lost its file, which the flush below must notice.
    QVERIFY(QDir(k.directory.path()).removeRecursively());
    k.keeper.file().append(u"lost", true);
    k.keeper.flush();
    QVERIFY(!k.keeper.Logging());
    QCOMPARE(k.told, (QList<bool>{true, false}));
    QCOMPARE(k.warnings, QStringList{u"The session log %1 could not be written and was "
                                     u"closed:\nThe file was removed."_s.arg(path)});
    // The log is closed: the next second's sync and chunk's flush say nothing more.
    k.keeper.sync();
    k.keeper.flush();
    QCOMPARE(k.warnings.size(), 1);
}

void TestLogKeeper::shutDownTellsNoOne() {
    Kept k;
    k.start();
    k.keeper.file().append(u"last", true);
    k.keeper.shutDown();
    QVERIFY(!k.keeper.Logging());
    QCOMPARE(readFile(k.path()), QByteArray("last\r\n"));
    // The one entry is from start(): shutDown() writes the last line and stops the log as close()
    // does, but emits no false.
    QCOMPARE(k.told, QList<bool>{true});
}

QTEST_GUILESS_MAIN(TestLogKeeper)
#include "tst_log_keeper.moc"
