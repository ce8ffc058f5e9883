/*
 * Checks how a start of the program hands a link over a local socket in the runtime directory to
 * the one already listening, and which senders, messages and directories are refused. The
 * LinkServer lives in the test's own process, usually in a fresh temporary directory, and a spy on
 * linkReceived records what got through. Senders are separate processes run by runToEnd(), which
 * keeps the event loop turning so that the server can answer them. A peer's exit code is 0 when
 * its message was taken and 1 when it was refused.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "app/link_server.h"
#include "local_server.h"

using tavolin::LinkServer;
using tavolin::privateDirectoryProblem;

namespace {

// Serves as both user and group id, and only in tests that run as the superuser, so it always
// differs from the test's own user.
constexpr uid_t OtherUser = 65534;

// Uses lstat() so that a symbolic link is reported as itself and not as its target. A failure
// gives 0, which S_ISSOCK() rejects.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

// The 0 given on failure is also the superuser's id, so check that the path exists first, as
// socketIsTheUsersOnly() does through the mode.
uid_t ownerOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_uid : 0;
}

bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Runs a program to its end while this one's event loop serves the socket.
int runToEnd(QProcess& program) {
    // The spy's wait() runs an event loop; a blocking waitForFinished() would leave the server
    // unable to accept, with both sides waiting. A program that cannot start never emits
    // finished(), so that case takes the full minute and then gives -1.
    QSignalSpy finished(&program, &QProcess::finished);
    program.start();
    if (!finished.wait(60000) || program.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return program.exitCode();
}

// The link peer, run as `user`.
int peerSends(const QString& socketPath, const QString& message, uid_t user) {
    QProcess peer;
    peer.setProgram(QStringLiteral(LINK_PEER));
    peer.setArguments({socketPath, message});
    // What the peer says of a failure belongs in the test's output.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs in the child between fork and exec. The group has to change first, since after setuid()
    // the process may no longer change it. Exit code 3 keeps a failed switch apart from the peer's
    // 0 and 1.
    peer.setChildProcessModifier([user] {
        if (user != geteuid() && (setgid(user) != 0 || setuid(user) != 0)) {
            _exit(3);
        }
    });
    return runToEnd(peer);
}

}  // namespace

class TestLinkServer : public QObject {
    Q_OBJECT

private slots:
    void secondStartHandsLinkOver();
    void firstStartWithALinkDialsAtOnce();
    void socketIsTheUsersOnly();
    void malformedMessagesAreIgnored_data();
    void malformedMessagesAreIgnored();
    void otherUsersPeerIsRefused();
    void unfitDirectoryIsRefused_data();
    void unfitDirectoryIsRefused();
    void noProgramTakesNothing();
};

// The real program started with a link gives it to the one listening and ends.
void TestLinkServer::secondStartHandsLinkOver() {
    // Declared before the server so that the directory is destroyed after it. QTemporaryDir
    // creates it for its owner alone, which listen() requires.
    QTemporaryDir runtime;
    LinkServer server(runtime.path());
    QCOMPARE(server.listen(), QString());
    QSignalSpy received(&server, &LinkServer::linkReceived);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The runtime directory leads the second start to this server's socket; the same path as
    // working directory is where a settings file would show up.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(runtime.path());
    second.setProgram(QStringLiteral(TAVOLIN_PROGRAM));
    second.setArguments({QStringLiteral("telnets://[::1]:4201/")});
    QCOMPARE(runToEnd(second), 0);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("tls:[::1]:4201"));
    // The handed-over start left no settings of its own.
    QVERIFY(!QFile::exists(runtime.filePath(QStringLiteral("TAVOLIN.INI"))));
}

void TestLinkServer::socketIsTheUsersOnly() {
    QTemporaryDir runtime;
    LinkServer server(runtime.path());
    QCOMPARE(server.listen(), QString());
    const mode_t mode = modeOf(server.socketPath());
    QVERIFY(S_ISSOCK(mode));
    // The mask 077 covers all group and other bits: 0600 leaves 0, while 0755 would leave 055 and
    // fail.
    QCOMPARE(mode & 077, mode_t(0));
    QCOMPARE(ownerOf(server.socketPath()), geteuid());
}

// With no program running, the start with a link is the program: its window dials the link
// through the built-in modem instead of asking for a port.
void TestLinkServer::firstStartWithALinkDialsAtOnce() {
    QTemporaryDir runtime;
    QFile settings(runtime.filePath(QStringLiteral("TAVOLIN.INI")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Ports]\r\nCOM3=modem\r\n\r\n");
    // Closed before the program starts, so that the buffered text is in the file when it is read.
    settings.close();
    tavolin::testing::LocalServer world;

    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The program's own warnings (the offscreen platform's among them) are not this test's.
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(runtime.path());
    first.setProgram(QStringLiteral(TAVOLIN_PROGRAM));
    first.setArguments({QStringLiteral("telnet://127.0.0.1:%1").arg(world.port())});
    first.start();
    QVERIFY(first.waitForStarted());
    // The result is kept and checked last, because a failing QVERIFY here would leave the test
    // before the program is stopped.
    const bool dialed = world.waitForClient(30000);
    // How the program ends is the termination test's matter; this one is done with it.
    first.kill();
    QVERIFY(first.waitForFinished(30000));
    QVERIFY(dialed);
}

void TestLinkServer::malformedMessagesAreIgnored_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("dial target, not a link") << QStringLiteral("muck.example.org:23");
    QTest::newRow("link refused") << QStringLiteral("telnet://ann@muck.example.org");
    // Each line would be a good link by itself, so only the line break can be the reason for
    // refusal.
    QTest::newRow("two lines") << QStringLiteral("telnet://h:23\ntelnet://h:24");
    QTest::newRow("too long") << QStringLiteral("telnet://") +
                                     QString(LinkServer::MaxMessageLength, u'a');
}

void TestLinkServer::malformedMessagesAreIgnored() {
    QFETCH(QString, message);
    QTemporaryDir runtime;
    LinkServer server(runtime.path());
    QCOMPARE(server.listen(), QString());
    QSignalSpy received(&server, &LinkServer::linkReceived);

    QCOMPARE(peerSends(server.socketPath(), message, geteuid()), 1);
    // The server still takes a good one after it.
    QCOMPARE(peerSends(server.socketPath(), QStringLiteral("telnet://h:23"), geteuid()), 0);
    // One signal after two peers, carrying the second one's target, shows that the malformed
    // message emitted nothing.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("h:23"));
}

// Were the socket opened to everyone, another user's process is still not heard.
void TestLinkServer::otherUsersPeerIsRefused() {
    if (geteuid() != 0) {
        QSKIP("only the superuser can run a process as another user");
    }
    QTemporaryDir runtime;
    LinkServer server(runtime.path());
    QCOMPARE(server.listen(), QString());
    QSignalSpy received(&server, &LinkServer::linkReceived);
    // Both modes are opened after listen(), which would refuse a directory with such a mode. With
    // 0711 another user can reach the socket and with 0777 connect to it, so file permissions
    // cannot be what refuses the peer.
    QVERIFY(setMode(runtime.path(), 0711));
    QVERIFY(setMode(server.socketPath(), 0777));

    QCOMPARE(peerSends(server.socketPath(), QStringLiteral("telnet://h:23"), OtherUser), 1);
    QCOMPARE(peerSends(server.socketPath(), QStringLiteral("telnet://h:24"), geteuid()), 0);
    QCOMPARE(received.size(), 1);
    // The ports tell the peers apart: 23 came from the other user, 24 from this one.
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("h:24"));
}

void TestLinkServer::unfitDirectoryIsRefused_data() {
    // The kind is either an octal mode for the directory or a word for a special case; the problem
    // is the exact text expected.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("group may enter")
        << QStringLiteral("0750") << QStringLiteral("the runtime directory is open to other users");
    QTest::newRow("anyone may write")
        << QStringLiteral("0777") << QStringLiteral("the runtime directory is open to other users");
    QTest::newRow("another user's")
        << QStringLiteral("other") << QStringLiteral("the runtime directory is another user's");
    QTest::newRow("a link to a directory")
        << QStringLiteral("link") << QStringLiteral("the runtime directory is not a directory");
    QTest::newRow("a file") << QStringLiteral("file")
                            << QStringLiteral("the runtime directory is not a directory");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("no runtime directory");
}

void TestLinkServer::unfitDirectoryIsRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir parent;
    const QString directory = parent.filePath(QStringLiteral("runtime"));
    if (kind == u"link") {
        QVERIFY(QDir().mkdir(parent.filePath(QStringLiteral("real"))));
        // The target is itself a fit directory, so the refusal can only be due to the link.
        QVERIFY(setMode(parent.filePath(QStringLiteral("real")), 0700));
        QVERIFY(QFile::link(parent.filePath(QStringLiteral("real")), directory));
    } else if (kind == u"file") {
        QFile file(directory);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind != u"missing") {
        QVERIFY(QDir().mkdir(directory));
        // The text is read in base 8, so "0750" becomes mode 0750. A separate chmod() is used
        // because the umask would cut a mode given at creation, for example 0777 to 0755 under
        // umask 022. The "other" case gets 0700 so that only its owner is wrong.
        QVERIFY(setMode(directory, kind == u"other" ? 0700 : kind.toUInt(nullptr, 8)));
        if (kind == u"other") {
            if (geteuid() != 0) {
                QSKIP("only the superuser can give a directory to another user");
            }
            QCOMPARE(::chown(QFile::encodeName(directory).constData(), OtherUser, OtherUser), 0);
        }
    }
    QCOMPARE(privateDirectoryProblem(directory), problem);
    LinkServer server(directory);
    QCOMPARE(server.listen(), problem);
    // A refused listen() must leave no socket behind, and handOver() must then report that nobody
    // took the link.
    QVERIFY(!QFile::exists(server.socketPath()));
    QVERIFY(!LinkServer::handOver(directory, QStringLiteral("telnet://h:23")));
}

void TestLinkServer::noProgramTakesNothing() {
    QTemporaryDir runtime;
    QVERIFY(!LinkServer::handOver(runtime.path(), QStringLiteral("telnet://h:23")));
    // A socket left by a program that ended without removing it: bound, and no one listening.
    LinkServer server(runtime.path());
    // Closing a bound Unix socket leaves its file in place, and connecting to that file is
    // refused.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(server.socketPath());
    // The address starts zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    QCOMPARE(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    QVERIFY(!LinkServer::handOver(runtime.path(), QStringLiteral("telnet://h:23")));

    // A plain bind() fails with EADDRINUSE on an existing path, so success here means the leftover
    // did not stop the server. The peer below confirms that the new socket works.
    QCOMPARE(server.listen(), QString());
    QSignalSpy received(&server, &LinkServer::linkReceived);
    QCOMPARE(peerSends(server.socketPath(), QStringLiteral("telnet://h:23"), geteuid()), 0);
    QCOMPARE(received.size(), 1);
}

// Provides a QCoreApplication without a GUI, whose event loop the server, the spies and the child
// processes depend on.
QTEST_GUILESS_MAIN(TestLinkServer)
#include "tst_link_server.moc"
