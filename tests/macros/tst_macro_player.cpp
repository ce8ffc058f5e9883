#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "local_server.h"
#include "macros/macro_player.h"
#include "player_actions.h"
#include "session_fixture.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Bound = MacroPlayer::MaxQueuedBytes;

// A macro of `megabytes` MB of numbered lines, each ended by CR LF.
QByteArray numberedLines(int megabytes) {
    QByteArray text;
    text.reserve(qsizetype(megabytes) * 1024 * 1024 + 128);
    for (int i = 0; text.size() < qsizetype(megabytes) * 1024 * 1024; ++i) {
        text += "say " + QByteArray::number(i).rightJustified(8, '0') + ' ' + QByteArray(64, 'x') +
                "\r\n";
    }
    return text;
}

// The largest write queue the line has had at any turn of the event loop since it started.
class QueueWatch {
public:
    explicit QueueWatch(const Line& line) {
        turn_.setInterval(0);
        QObject::connect(&turn_, &QTimer::timeout,
                         [this, &line] { largest = std::max(largest, line.bytesToWrite()); });
        turn_.start();
    }
    qint64 largest = 0;

private:
    QTimer turn_;
};

// Reads `count` bytes from `fd` on a thread of its own, as fast as they come, while the event
// loop runs; gives up after two minutes.
QByteArray readWhileRunning(int fd, qsizetype count) {
    QByteArray got;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        QDeadlineTimer deadline(120'000);
        char buffer[65536];
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 100) > 0) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    got.append(buffer, n);
                }
            }
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    reader.join();
    return got;
}

// A server on 127.0.0.1 that takes the call and reads nothing until told to.
class SilentServer {
public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener_, 1) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentServer() {
        ::close(client_);
        ::close(listener_);
    }
    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(port_); }
    bool accept() {
        return runUntil([this] {
            client_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            return client_ >= 0;
        });
    }
    QByteArray readAvailable() {
        QByteArray all;
        char buffer[65536];
        for (ssize_t n; (n = ::read(client_, buffer, sizeof buffer)) > 0;) {
            all.append(buffer, n);
        }
        return all;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    quint16 port_ = 0;
};

}  // namespace

class TestMacroPlayer : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void playbackWaitsForTheLine();
    void playbackWaitsForTheCall();
    void lostLineEndsTheWait();
    void overLongLines_data();
    void overLongLines();
};

void TestMacroPlayer::playbackWaitsForTheLine() {
    ReadySession s;
    const QByteArray macro = numberedLines(50);
    QVERIFY(writeFile(u"Macro1.CMD"_s, macro));
    QueueWatch watch(s.window->line());
    click(s.window->Command14[0]);

    // The far end reads nothing: once its side is full the program's queue fills to the bound
    // and stays there, and the window goes on taking keys.
    QTRY_VERIFY(s.window->line().bytesToWrite() > Bound / 2);
    QTest::qWait(300);
    QVERIFY2(watch.largest <= Bound, qPrintable(QString::number(watch.largest)));
    QVERIFY(s.window->macroPlayer().isPlaying());
    QTest::keyClicks(s.window->Text1, u"hello"_s);
    QTest::keyClick(s.window->Text1, Qt::Key_Return);
    QVERIFY2(watch.largest <= Bound + 6, qPrintable(QString::number(watch.largest)));

    // Now it reads: the command comes after no more than the queue and the terminal's own
    // buffer, and the macro follows it, every line in order.
    const qsizetype expected = macro.size() - macro.count('\n') + 6;
    QByteArray got = readWhileRunning(s.line.peerDescriptor(), expected);
    const qsizetype command = got.indexOf("\rhello\r");
    QVERIFY(command >= 0);
    QVERIFY2(command < 1024 * 1024, qPrintable(QString::number(command)));
    QByteArray sent = macro;
    sent.replace("\r\n", "\r");
    QCOMPARE(got.size(), sent.size() + 6);
    QVERIFY(got.remove(command + 1, 6) == sent);
    QTRY_VERIFY(!s.window->macroPlayer().isPlaying());
    QVERIFY2(watch.largest <= Bound + 6, qPrintable(QString::number(watch.largest)));
}

void TestMacroPlayer::playbackWaitsForTheCall() {
    SilentServer server;
    WindowSession s("modem", "[Phonebook]\r\n555-1234=" + server.address() + "\r\n\r\n");
    s.pressOk();
    QTRY_VERIFY(s.shownText().endsWith(u"\nOK\n"_s));
    s.focusInputLine();
    // In command mode nothing is queued.
    QCOMPARE(s.window->line().bytesToWrite(), 0);
    QTest::keyClicks(s.window->Text1, u"ATDT 555-1234"_s);
    QTest::keyClick(s.window->Text1, Qt::Key_Return);
    QVERIFY(server.accept());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    s.initialize();
    QTRY_VERIFY(s.window->session().SessionReady());
    const QByteArray macro = numberedLines(50);
    QVERIFY(writeFile(u"Macro1.CMD"_s, macro));
    QueueWatch watch(s.window->line());
    click(s.window->Command14[0]);

    // The system's buffers take their share first; then the call's queue fills to the bound.
    QTRY_VERIFY_WITH_TIMEOUT(s.window->line().bytesToWrite() > Bound / 2, 60'000);
    QTest::qWait(300);
    QVERIFY2(watch.largest <= Bound, qPrintable(QString::number(watch.largest)));
    QVERIFY(s.window->macroPlayer().isPlaying());
    QTest::keyClicks(s.window->Text1, u"hello"_s);
    QTest::keyClick(s.window->Text1, Qt::Key_Return);

    // The server reads: the command comes long before the macro's end.
    QByteArray got;
    QVERIFY(runUntil(
        [&] {
            got += server.readAvailable();
            return got.contains("\r\nhello\r\n");
        },
        120'000));
    QVERIFY2(got.indexOf("\r\nhello\r\n") < macro.size() / 2,
             qPrintable(QString::number(got.indexOf("\r\nhello\r\n"))));
    QVERIFY2(watch.largest <= Bound + 7, qPrintable(QString::number(watch.largest)));
    s.window->shutDown();
}

void TestMacroPlayer::lostLineEndsTheWait() {
    ReadySession s;
    QVERIFY(writeFile(u"Macro1.CMD"_s, numberedLines(8)));
    click(s.window->Command14[0]);
    QTRY_VERIFY(s.window->line().bytesToWrite() > Bound / 2);
    // The far end hangs up: what was queued is gone, and the rest of the macro has no line to
    // go to, so playing ends instead of waiting for good.
    s.line.hangUp();
    QTRY_VERIFY(!s.window->line().isOpen());
    QCOMPARE(s.window->line().bytesToWrite(), 0);
    QTRY_VERIFY(!s.window->macroPlayer().isPlaying());
}

void TestMacroPlayer::overLongLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("cutLine");  // 0: none

    constexpr qsizetype Max = MacroLines::MaxLength;
    QTest::newRow("a line as long as allowed goes whole") << QByteArray(Max, 'b') + "\r\nlook\r\n"
                                                          << QByteArray(Max, 'b') + "\rlook\r" << 0;
    QTest::newRow("one byte longer is cut, the next line goes on")
        << "say " + QByteArray(Max - 3, 'a') + "\r\nlook\r\n"
        << "say " + QByteArray(Max - 4, 'a') + "\rlook\r" << 1;
    QTest::newRow("the rest of a cut line is no command of its own")
        << "look\r\nsay " + QByteArray(Max, 'a') + "@recycle me\r\nnorth"
        << "look\rsay " + QByteArray(Max - 4, 'a') + "\rnorth\r" << 2;
    // Two-byte characters fill the bytes exactly; a three-byte one split by the cut is left out.
    QTest::newRow("UTF-8, cut between characters")
        << "say " + QString(20'000, u'\u00e9').toUtf8()
        << "say " + QByteArray((Max - 4) / 2, '\xe9') + '\r' << 1;
    QTest::newRow("UTF-8, cut inside a character")
        << "say " + QString(15'000, u'\u20ac').toUtf8() + "\nlook"
        << "say " + QByteArray((Max - 4) / 3, '\x80') + "\rlook\r" << 1;
    QTest::newRow("1 MB without a line end, as a sparse file")
        << QByteArray(1024 * 1024, '\0') << QByteArray(Max, '\0') + '\r' << 1;
    QTest::newRow("only the first cut line is told")
        << QByteArray(Max + 1, 'c') + '\n' + QByteArray(Max + 1, 'd')
        << QByteArray(Max, 'c') + '\r' + QByteArray(Max, 'd') + '\r' << 1;
}

void TestMacroPlayer::overLongLines() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, sent);
    QFETCH(int, cutLine);
    ReadySession s;
    QVERIFY(writeFile(u"Macro1.CMD"_s, content));
    click(s.window->Command14[0]);
    QCOMPARE(s.line.readAtLeast(sent.size()), sent);
    QTRY_VERIFY(!s.window->macroPlayer().isPlaying());
    QCOMPARE(s.line.readAtLeast(1, 100), QByteArray());
    QMessageBox* box = visibleBox();
    if (cutLine == 0) {
        QVERIFY(!box);
        return;
    }
    QVERIFY(box);
    QCOMPARE(box->text(),
             u"Line %1 of Macro1.CMD is too long for one command (more than 32768 "
             u"bytes): only its beginning was sent, and the rest of that line was "
             u"left out."_s.arg(cutLine));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    box->accept();
    QTRY_VERIFY(!visibleBox());
}

QTEST_MAIN(TestMacroPlayer)
#include "tst_macro_player.moc"
