#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "pseudo_terminal.h"

using tavolin::testing::PseudoTerminal;

namespace {

// Where the serial port library keeps its lock for `device`, if it holds one.
QString lockFileOf(const QString& device) {
    const QString name =
        QStringLiteral("LCK..") + device.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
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

}  // namespace

class TestTermination : public QObject {
    Q_OBJECT
private slots:
    void signalClosesTheLineAndEnds_data();
    void signalClosesTheLineAndEnds();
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
    QFile settings(directory.filePath(QStringLiteral("TAVOLIN.INI")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Ports]\r\nCOM2=" + line.devicePath().toLocal8Bit() + "\r\n\r\n");
    settings.close();

    QProcess program;
    program.setWorkingDirectory(directory.path());
    program.setProgram(QStringLiteral(TERMINATION_TARGET));
    program.start();
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 20000);
    QCOMPARE(program.readLine(), QByteArray("open\n"));
    QCOMPARE(line.readAtLeast(21), QByteArray("AT&FE1M1Q0V1X1S11=60\r"));
    const QString lock = lockFileOf(line.devicePath());
    QVERIFY2(!lock.isEmpty(), "the open line holds a lock");

    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signal);
    QVERIFY2(!QFileInfo::exists(lock), qPrintable(lock));
}

QTEST_GUILESS_MAIN(TestTermination)
#include "tst_termination.moc"
