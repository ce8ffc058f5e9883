/*
 * Makes the seeded text stream, brings the real main window up on a pseudo-terminal or the
 * built-in modem, and pushes bytes at it while watching for them to show. The stream is built on
 * first use and kept for the life of the process, so the cases share the same bytes. The window
 * structs do their set-up in the constructor and stop at the first step that fails, leaving the
 * reason in `error`, which callers test before going on. A flood is written from a second thread
 * while the window's thread runs an event loop; a sentinel line marks its end.
 */
#include "bench_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

#include "log/log_file_dialog.h"
#include "memory_use.h"
#include "serial/port_dialog.h"

namespace tavolin::bench {

namespace {

// The C++ standard fixes what mt19937 yields for a seed, so runs get the same stream. Another seed
// gives another stream, and its figures no longer compare with earlier ones.
constexpr std::mt19937::result_type StreamSeed = 1987;

// Every draw comes from one random sequence, so a line depends on the draws before it. Adding,
// dropping or reordering a draw changes the lines that follow.
class StreamGenerator {
public:
    QByteArray line() {
        // Out of 1000 lines about 10 are "[on]", 10 "[off]" and 5 room lines (20 to 24); the other
        // 975 are text.
        const int kind = below(1000);
        if (kind < 10) {
            return QByteArrayLiteral("[on]");
        }
        if (kind < 20) {
            return QByteArrayLiteral("[off]");
        }
        if (kind < 25) {
            return "[vyrt] #" + QByteArray::number(1 + below(9999)) + ' ' +
                   RoomNames[static_cast<std::size_t>(below(RoomNames.size()))];
        }
        return text(length());
    }

private:
    static constexpr std::array<const char*, 4> RoomNames = {"Town Square", "The Old Mill",
                                                             "Harbour Road", "Upper Gallery"};
    static constexpr std::array<const char*, 4> Colours = {"\x1b[1;31m", "\x1b[0m", "\x1b[32m",
                                                           "\x1b[1;37;44m"};

    // Modulo keeps the stream the same with every standard library, unlike the distributions.
    int below(std::size_t bound) {
        // Gives 0 to bound - 1; the bound must not be 0.
        return static_cast<int>(random_() % static_cast<std::mt19937::result_type>(bound));
    }

    // Mostly about 60 characters, some empty or long lines.
    int length() {
        // Of 100 lines about 5 are empty, 10 have 1 to 20 bytes, 66 have 40 to 80 and 19 have 80
        // to 150.
        const int band = below(100);
        if (band < 5) {
            return 0;
        }
        if (band < 15) {
            return 1 + below(20);
        }
        if (band < 81) {
            // The sum of two draws of 0 to 20 gathers around 20, which makes 60 the commonest
            // length; a single draw of 0 to 40 would spread evenly.
            return 40 + below(21) + below(21);
        }
        return 80 + below(71);
    }

    // Adds pieces until the line is long enough, then cuts it to exactly `length` bytes. Colour
    // sequences count towards the length, and the cut may fall inside a word or a sequence.
    QByteArray text(int length) {
        QByteArray line;
        while (line.size() < length) {
            const int piece = below(100);
            if (piece < 3) {
                line += '\t';
            } else if (piece < 6) {
                // Drawn also when left out, so that the rest of the stream stays the same.
                const char* colour = Colours[static_cast<std::size_t>(below(Colours.size()))];
                if (benchText() != BenchText::Plain) {
                    line += colour;
                }
            } else if (piece < 8) {
                // 128 to 255, so the 255 that telnetEscaped has to double does occur.
                line += static_cast<char>(128 + below(128));
            } else {
                const int letters = 1 + below(9);
                for (int i = 0; i < letters; ++i) {
                    line += static_cast<char>('a' + below(26));
                }
                line += ' ';
            }
        }
        line.truncate(length);
        return line;
    }

    std::mt19937 random_{StreamSeed};
};

// Counts one byte beyond the text of each command. ReadyWindow waits for this many bytes after
// GameInit, so the sum has to follow what is sent.
qsizetype initializeLength() {
    qsizetype length = 0;
    for (const char* command : commands::Initialize) {
        length += static_cast<qsizetype>(std::strlen(command)) + 1;
    }
    return length;
}

}  // namespace

// The variable is read once, so the generated text and the window's colour option cannot disagree
// within a run. Unset or unknown values mean Coloured.
BenchText benchText() {
    static const BenchText text = [] {
        const QByteArray chosen = qgetenv("TAVOLIN_BENCH_TEXT");
        return chosen == "plain"         ? BenchText::Plain
               : chosen == "colours-off" ? BenchText::ColoursOff
                                         : BenchText::Coloured;
    }();
    return text;
}

// Holds 199,999 lines, which leaves the 200,000th for the sentinel. The reference stays valid
// until the program ends.
const std::vector<QByteArray>& streamBody() {
    static const std::vector<QByteArray> body = [] {
        StreamGenerator generator;
        std::vector<QByteArray> lines;
        lines.reserve(StreamLines - 1);
        for (int i = 0; i < StreamLines - 1; ++i) {
            lines.push_back(generator.line());
        }
        return lines;
    }();
    return body;
}

// A second copy of the body, which counts in the resident memory from the first call on.
const QByteArray& streamBytes() {
    static const QByteArray bytes = [] {
        QByteArray all;
        for (const QByteArray& line : streamBody()) {
            all += line;
            all += "\r\n";
        }
        return all;
    }();
    return bytes;
}

// Testing the start is enough: generated text begins with a letter, a tab, an escape or a high
// byte, never with '['.
bool shownWhenReady(const QByteArray& line) {
    return !line.startsWith("[on]") && !line.startsWith("[off]") && !line.startsWith("[vyrt]");
}

// The run number keeps a sentinel left in the box by an earlier run from passing for the present
// one.
QString sentinel(int run) {
    return QStringLiteral("<<end of stream %1>>").arg(run);
}

// The descriptor has to be non-blocking: a blocking write into a full line would not return to
// look at `stop`.
bool writeAll(int fd, QByteArrayView bytes, const std::atomic<bool>& stop) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (stop) {
            return false;
        }
        const ssize_t n =
            ::write(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n > 0) {
            // A write may take only a part: if 4096 of 20,000 bytes go, the next one starts at
            // offset 4096.
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The wait ends after 100 ms at the latest, so a set `stop` is noticed even when the
            // line stays full.
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

// Only the ends are read: the box can hold far more than a screen, and copying it all on every
// check would slow the program down.
Flood floodWindow(ReadyWindow& ready, const QByteArray& bytes, const QString& last) {
    constexpr int TimerMilliseconds = 10;
    const QByteArray tail = last.toLatin1() + "\r\n";
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    qint64 previous = 0;
    qint64 longest = 0;
    Flood flood;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        // Lateness is the gap since the last firing less the 10 ms due: firings at 10 and 45 ms
        // give 35 - 10 = 25 ms. An early firing gives a negative value, which the maximum drops.
        longest = std::max(longest, now - previous - qint64{TimerMilliseconds} * 1'000'000);
        previous = now;
        if (shown(ready.window, last)) {
            flood.shown = true;
            loop.quit();
        }
    });
    // Ends the loop when the sentinel does not come; `flood.shown` then stays false.
    QTimer::singleShot(WaitMilliseconds, &loop, &QEventLoop::quit);
    std::atomic<bool> stop = false;
    clock.start();
    timer.start(TimerMilliseconds);
    std::thread writer([&] {
        if (writeAll(ready.line.peerDescriptor(), bytes, stop)) {
            writeAll(ready.line.peerDescriptor(), tail, stop);
        }
    });
    loop.exec();
    // Taken before the join, so that waiting for the writer does not count.
    flood.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // Must be set before the join: after a timeout the line may still be full, and the writer
    // would go on waiting. The join must come before the return, as the writer uses this
    // function's locals.
    stop = true;
    writer.join();
    flood.longestStallMs = static_cast<double>(longest) / 1e6;
    return flood;
}

bool shown(const Form1& window, const QString& line) {
    const auto& rows = window.outputModel().rows();
    // The last row is the open one, so the last completed row is the second from the end and two
    // rows are needed. The model is asked first; the box may lag behind it.
    if (rows.size() < 2 || rows[rows.size() - 2].text != line) {
        return false;
    }
    // The box's last block is the open row, empty after a line end.
    return window.Text2->document()->lastBlock().previous().text() == line;
}

bool waitUntilShown(const Form1& window, const QString& line, const std::function<void()>& poll) {
    QEventLoop loop;
    bool done = false;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (poll) {
            poll();
        }
        if (shown(window, line)) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(WaitMilliseconds, &loop, &QEventLoop::quit);
    check.start(1);
    loop.exec();
    return done;
}

// Looks at the model alone, so it can return before the box shows the row. The text must still be
// the last completed row when a check comes.
bool waitForRow(const Form1& window, const QString& text) {
    QEventLoop loop;
    bool done = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        const auto& rows = window.outputModel().rows();
        if (rows.size() >= 2 && rows[rows.size() - 2].text == text) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(WaitMilliseconds, &loop, &QEventLoop::quit);
    check.start(1);
    loop.exec();
    return done;
}

// `line` is declared before `directory`, which is built from its device path; swapping the two
// members would read an unbuilt line.
ReadyWindow::ReadyWindow() : directory(line.devicePath().toLocal8Bit()) {
    if (!line.isValid()) {
        error = "no pseudo-terminal";
        return;
    }
    if (!directory.isValid()) {
        error = "no working directory";
        return;
    }
    window.start();
    window.session().options().setColours(benchText() != BenchText::ColoursOff);
    window.portDialog()->Command1->click();
    if (line.readAtLeast(21).size() < 21) {
        error = "the line did not open";
        return;
    }
    window.GameInit->trigger();
    // Takes the commands off the line; whether the session started is judged by SessionReady
    // alone.
    line.readAtLeast(initializeLength());
    if (!window.session().SessionReady()) {
        error = "the session did not start";
    }
}

// The dialog must be among the window's children once the click returns. The result comes from the
// log's own state, not from the click.
bool startLog(Form1& window) {
    window.Command13[3]->click();
    auto* dialog = window.findChild<FileForm*>();
    if (!dialog) {
        return false;
    }
    dialog->Command1->click();
    return window.session().log().Logging();
}

bool loggedLast(const QString& line) {
    QFile log(QStringLiteral("tvlog001.txt"));
    if (!log.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray tail = line.toLatin1() + "\r\n";
    // Reads only the end of the file. A log shorter than the line is read from 0 and does not
    // match.
    log.seek(std::max<qint64>(0, log.size() - tail.size()));
    return log.readAll() == tail;
}

// The port is left 0 in the bind, so the system picks a free one and getsockname tells which.
// After a failure `port_` stays 0, which ModemWindow tests.
StreamServer::StreamServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
}

StreamServer::~StreamServer() {
    if (client_ >= 0) {
        ::close(client_);
    }
    ::close(listener_);
}

bool StreamServer::accept() {
    pollfd waiting{listener_, POLLIN, 0};
    // Does not wait: the call must already be queued, or the result is false.
    if (::poll(&waiting, 1, 0) != 1) {
        return false;
    }
    client_ = ::accept(listener_, nullptr, nullptr);
    // The writer waits in poll, so that it can stop when asked.
    return client_ >= 0 && ::fcntl(client_, F_SETFL, ::fcntl(client_, F_GETFL) | O_NONBLOCK) == 0;
}

ModemWindow::ModemWindow(bool telnet) : directory("modem") {
    if (!directory.isValid() || server.port() == 0) {
        error = "no working directory or server";
        return;
    }
    window.start();
    window.session().options().setColours(benchText() != BenchText::ColoursOff);
    window.portDialog()->Command1->click();
    if (!waitForRow(window, QStringLiteral("OK"))) {
        error = "the modem did not answer";
        return;
    }
    // The telnet mode is set before the dial, so that it holds when the call connects.
    window.session().SendLine(telnet ? QStringLiteral("ATNET1") : QStringLiteral("ATNET0"));
    window.session().SendLine(QStringLiteral("ATDT 127.0.0.1:%1").arg(server.port()));
    // accept() comes second because it does not wait; the CONNECT row shows that the call is
    // there.
    if (!waitForRow(window, QStringLiteral("CONNECT 9600")) || !server.accept()) {
        error = "the call did not come about";
        return;
    }
    window.GameInit->trigger();
    if (!window.session().SessionReady()) {
        error = "the session did not start";
    }
}

// In telnet a single 255 starts a command and a doubled one is data: the 3 bytes a, 255, b become
// 4.
QByteArray telnetEscaped(const QByteArray& stream) {
    QByteArray escaped;
    escaped.reserve(stream.size() + stream.size() / 64);
    for (char c : stream) {
        escaped += c;
        if (c == '\xff') {
            escaped += c;
        }
    }
    return escaped;
}

// `chunk` must be above 0, or the loop never ends. The last piece may be shorter: 10 bytes by 4 go
// as 4, 4 and 2.
void feedInChunks(ReceivePath& path, QByteArrayView bytes, qsizetype chunk, bool ready) {
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        path.feed(bytes.sliced(at, std::min(chunk, bytes.size() - at)), ready);
    }
}

double residentMiB() {
    // A negative reading becomes 0.
    return static_cast<double>(std::max<qint64>(0, testing::residentBytes())) / (1024 * 1024);
}

// One object for the whole process, which the cases fill in and the closing table reads.
Summary& summary() {
    static Summary figures;
    return figures;
}

}  // namespace tavolin::bench
