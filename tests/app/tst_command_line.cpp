/*
 * Runs the built program as a child process for each case and compares its exit code, standard
 * output and standard error with what is expected. startProgram() only prepares the process and
 * finish() starts it, so a test can still change the setup in between. The rows of answers_data()
 * feed answers(), which compares whole outputs; the help text is checked only in part and has its
 * own test.
 */
#include <QProcess>
#include <QTest>

namespace {

struct Answer {
    // Stays -1 when the run gave no usable result. No test expects that value, so such a run
    // cannot pass.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program with no window system at all: an answer that needed one would fail.
QProcess* startProgram(const QStringList& arguments) {
    // It has no parent, so the caller owns it; the tests hold it in a QScopedPointer.
    auto* program = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt aborts a GUI application whose platform plugin cannot be loaded, and finish() then sees
    // an abnormal exit.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program->setProcessEnvironment(environment);
    program->setProgram(QStringLiteral(TAVOLIN_PROGRAM));
    program->setArguments(arguments);
    return program;
}

Answer finish(QProcess& program) {
    program.start();
    // waitForFinished() is also false when the program could not be started. The exit status is
    // checked because an exit code means nothing after a crash.
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {program.exitCode(), program.readAllStandardOutput(), program.readAllStandardError()};
}

// For "extra operand 'x'" this gives the line "tavolin: extra operand 'x'" and then the hint line,
// each ended by a newline.
QByteArray refusal(const QByteArray& reason) {
    return "tavolin: " + reason + "\nTry 'tavolin --help' for more information.\n";
}

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void helpStartsWithUsage();
    void failedWriteIsReported();
};

void TestCommandLine::answers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    const QByteArray version = "tavolin " TAVOLIN_VERSION "\n";
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << version
                             << QByteArray();
    // "--bogus" alone ends with 2, so 0 here shows that nothing after "--version" was judged.
    QTest::newRow("first option wins")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--bogus")} << 0 << version
        << QByteArray();
    QTest::newRow("unknown long option")
        << QStringList{QStringLiteral("--bogus")} << 2 << QByteArray()
        << refusal("unrecognized option '--bogus'");
    QTest::newRow("option with a value")
        << QStringList{QStringLiteral("--help=all")} << 2 << QByteArray()
        << refusal("unrecognized option '--help=all'");
    QTest::newRow("short option") << QStringList{QStringLiteral("-h")} << 2 << QByteArray()
                                  << refusal("unrecognized option '-h'");
    // A Qt GUI application takes "-platform xcb" out of the arguments for itself, so the refusal
    // has to come before that happens.
    QTest::newRow("toolkit option")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")} << 2 << QByteArray()
        << refusal("unrecognized option '-platform'");
    QTest::newRow("file name") << QStringList{QStringLiteral("TAVOLIN.INI")} << 2 << QByteArray()
                               << refusal("extra operand 'TAVOLIN.INI'");
    QTest::newRow("link with a user")
        << QStringList{QStringLiteral("telnet://ann@muck.example.org")} << 2 << QByteArray()
        << refusal("invalid link 'telnet://ann@muck.example.org': a user name is not taken");
    QTest::newRow("link with a path")
        << QStringList{QStringLiteral("tls://muck.example.org:8889/room")} << 2 << QByteArray()
        << refusal("invalid link 'tls://muck.example.org:8889/room': a path is not taken");
    // The bytes 0x1b and 0x07 each come back as '?', while the printable "]0;x" between them is
    // kept.
    QTest::newRow("link's control characters not echoed")
        << QStringList{QStringLiteral("telnet://h\x1b]0;x\x07")} << 2 << QByteArray()
        << refusal("invalid link 'telnet://h?]0;x?': control character");
    QTest::newRow("two links") << QStringList{QStringLiteral("telnet://a:23"),
                                              QStringLiteral("telnet://b:23")}
                               << 2 << QByteArray() << refusal("extra operand 'telnet://b:23'");
    QTest::newRow("help after a link")
        << QStringList{QStringLiteral("telnet://a:23"), QStringLiteral("--bogus")} << 2
        << QByteArray() << refusal("unrecognized option '--bogus'");
    // After "--" even "--help" counts as an operand.
    QTest::newRow("option after --") << QStringList{QStringLiteral("--"), QStringLiteral("--help")}
                                     << 2 << QByteArray() << refusal("extra operand '--help'");
}

void TestCommandLine::answers() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    QScopedPointer<QProcess> program(startProgram(arguments));
    const Answer answer = finish(*program);
    // Standard error goes first because QCOMPARE leaves the test at the first mismatch, and the
    // program's own message explains most about a failure.
    QCOMPARE(answer.err, err);
    QCOMPARE(answer.out, out);
    QCOMPARE(answer.exitCode, exitCode);
}

void TestCommandLine::helpStartsWithUsage() {
    QScopedPointer<QProcess> program(startProgram({QStringLiteral("--help")}));
    const Answer answer = finish(*program);
    QCOMPARE(answer.exitCode, 0);
    QCOMPARE(answer.err, QByteArray());
    QVERIFY(answer.out.startsWith("Usage: tavolin [OPTION]\n  or:  tavolin LINK\n"));
    QVERIFY(answer.out.contains("\n      --help "));
    QVERIFY(answer.out.contains("\n      --version "));
    QVERIFY(answer.out.endsWith("man 6 tavolin\n"));
}

void TestCommandLine::failedWriteIsReported() {
    QScopedPointer<QProcess> program(startProgram({QStringLiteral("--help")}));
    // On Linux each write to /dev/full fails with ENOSPC. The redirection only takes effect if set
    // before finish() starts the program.
    program->setStandardOutputFile(QStringLiteral("/dev/full"));
    const Answer answer = finish(*program);
    QCOMPARE(answer.err, QByteArray("tavolin: write error: No space left on device\n"));
    QCOMPARE(answer.exitCode, 1);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
