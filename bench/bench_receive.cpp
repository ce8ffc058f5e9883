// How fast received text reaches the output box: the whole path from a pseudo-terminal, or from
// a local server through the built-in modem, through the real main window, against a bare
// QPlainTextEdit fed the same lines.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "app/shared_state.h"
#include "pseudo_terminal.h"
#include "serial/port_dialog.h"
#include "session/form1.h"
#include "session_directory.h"

namespace {

constexpr int StreamLines = 200'000;
constexpr std::mt19937::result_type StreamSeed = 1987;
constexpr int WaitMilliseconds = 120'000;

// Rates over every iteration and repetition, for the closing summary line.
struct Totals {
    double lines = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? lines / seconds : 0; }
};
Totals wholePathTotals;
Totals modemPlainTotals;
Totals modemTelnetTotals;
Totals bareWidgetTotals;

// Server-like text: mostly lines of about 60 characters, some empty or long ones, with tabs,
// colour codes, high bytes, the server's marker lines and room lines.
class StreamGenerator {
public:
    QByteArray line() {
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
        return static_cast<int>(random_() % static_cast<std::mt19937::result_type>(bound));
    }

    int length() {
        const int band = below(100);
        if (band < 5) {
            return 0;
        }
        if (band < 15) {
            return 1 + below(20);
        }
        if (band < 81) {
            return 40 + below(21) + below(21);
        }
        return 80 + below(71);
    }

    QByteArray text(int length) {
        QByteArray line;
        while (line.size() < length) {
            const int piece = below(100);
            if (piece < 3) {
                line += '\t';
            } else if (piece < 6) {
                line += Colours[static_cast<std::size_t>(below(Colours.size()))];
            } else if (piece < 8) {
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

// Every line of the stream but the last, which each run makes its own sentinel.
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

// A sentinel line no generated line can contain.
QString sentinel(int run) {
    return QStringLiteral("<<end of stream %1>>").arg(run);
}

// Sends everything into the line from the writer thread, waiting while the line is full;
// returns false once `stop` is set or the line fails.
bool writeAll(int fd, QByteArrayView bytes, const std::atomic<bool>& stop) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (stop) {
            return false;
        }
        const ssize_t n =
            ::write(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

qsizetype initializeLength() {
    qsizetype length = 0;
    for (const char* command : tavolin::commands::Initialize) {
        length += static_cast<qsizetype>(std::strlen(command)) + 1;
    }
    return length;
}

// Whether `line` is the last completed row of the model and of the output box. Only the ends are
// read: the box can hold far more than a screen, and copying it all on every check would slow
// the program down.
bool shown(const tavolin::Form1& window, const QString& line) {
    const auto& rows = window.outputModel().rows();
    if (rows.size() < 2 || rows[rows.size() - 2].text != line) {
        return false;
    }
    // The box's last block is the open row, empty after a line end.
    return window.Text2->document()->lastBlock().previous().text() == line;
}

// Runs the event loop until `line` is shown; polls instead of hooking in, so the program's own
// refresh timer decides when the box catches up.
bool waitUntilShown(const tavolin::Form1& window, const QString& line) {
    QEventLoop loop;
    bool done = false;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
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

// The real main window in a fresh working directory, its COM 2 line open on a pseudo-terminal
// and the session initialised.
struct ReadyWindow {
    ReadyWindow() : directory(line.devicePath().toLocal8Bit()) {
        if (!line.isValid()) {
            error = "no pseudo-terminal";
            return;
        }
        if (!directory.isValid()) {
            error = "no working directory";
            return;
        }
        window.start();
        window.portDialog()->Command1->click();
        if (line.readAtLeast(21).size() < 21) {
            error = "the line did not open";
            return;
        }
        window.GameInit->trigger();
        line.readAtLeast(initializeLength());
        if (!window.SessionReady()) {
            error = "the session did not start";
        }
    }

    tavolin::testing::PseudoTerminal line;
    tavolin::testing::SessionDirectory directory;
    tavolin::Form1 window;
    const char* error = nullptr;  // why the window is not ready
};

void wholePath(benchmark::State& state) {
    const std::vector<QByteArray>& body = streamBody();
    QByteArray stream;
    for (const QByteArray& line : body) {
        stream += line;
        stream += "\r\n";
    }
    ReadyWindow ready;
    if (ready.error) {
        state.SkipWithError(ready.error);
        return;
    }
    tavolin::testing::PseudoTerminal& line = ready.line;
    tavolin::Form1& window = ready.window;

    int run = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString last = sentinel(++run);
        const QByteArray tail = last.toLatin1() + "\r\n";
        std::atomic<bool> stop = false;
        QElapsedTimer clock;
        clock.start();
        std::thread writer([&] {
            if (writeAll(line.peerDescriptor(), stream, stop)) {
                writeAll(line.peerDescriptor(), tail, stop);
            }
        });
        const bool done = waitUntilShown(window, last);
        const auto nanoseconds = static_cast<double>(clock.nsecsElapsed());
        stop = true;
        writer.join();
        if (!done) {
            state.SkipWithError("the last line was never shown");
            break;
        }
        wholePathTotals.lines += StreamLines;
        wholePathTotals.seconds += nanoseconds / 1e9;
        bytes += stream.size() + tail.size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(StreamLines) * static_cast<double>(run), benchmark::Counter::kIsRate);
}

// A TCP server on 127.0.0.1 for the built-in modem to call; the benchmark writes to the accepted
// connection from its writer thread.
class StreamServer {
public:
    StreamServer() {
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
    ~StreamServer() {
        if (client_ >= 0) {
            ::close(client_);
        }
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    // Takes the call that is waiting; the system completed it while the program connected.
    bool accept() {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 0) != 1) {
            return false;
        }
        client_ = ::accept(listener_, nullptr, nullptr);
        // The writer waits in poll, so that it can stop when asked.
        return client_ >= 0 &&
               ::fcntl(client_, F_SETFL, ::fcntl(client_, F_GETFL) | O_NONBLOCK) == 0;
    }
    int client() const { return client_; }

private:
    int listener_ = -1;
    int client_ = -1;
    quint16 port_ = 0;
};

// Runs the event loop until the output model's last completed row is `text`.
bool waitForRow(const tavolin::Form1& window, const QString& text) {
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

// The real main window with COM 2 as the built-in modem, on line with a local server and the
// session initialised.
struct ModemWindow {
    explicit ModemWindow(bool telnet) : directory("modem") {
        if (!directory.isValid() || server.port() == 0) {
            error = "no working directory or server";
            return;
        }
        window.start();
        window.portDialog()->Command1->click();
        if (!waitForRow(window, QStringLiteral("OK"))) {
            error = "the modem did not answer";
            return;
        }
        window.SendLine(telnet ? QStringLiteral("ATNET1") : QStringLiteral("ATNET0"));
        window.SendLine(QStringLiteral("ATDT 127.0.0.1:%1").arg(server.port()));
        if (!waitForRow(window, QStringLiteral("CONNECT 9600")) || !server.accept()) {
            error = "the call did not come about";
            return;
        }
        window.GameInit->trigger();
        if (!window.SessionReady()) {
            error = "the session did not start";
        }
    }

    tavolin::testing::SessionDirectory directory;
    StreamServer server;
    tavolin::Form1 window;
    const char* error = nullptr;
};

// The stream as a telnet server sends it: every 255 byte doubled.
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

void modemPath(benchmark::State& state, bool telnet, Totals* totals) {
    const std::vector<QByteArray>& body = streamBody();
    QByteArray stream;
    for (const QByteArray& line : body) {
        stream += line;
        stream += "\r\n";
    }
    if (telnet) {
        stream = telnetEscaped(stream);
    }
    ModemWindow ready(telnet);
    if (ready.error) {
        state.SkipWithError(ready.error);
        return;
    }
    tavolin::Form1& window = ready.window;
    const int client = ready.server.client();

    int run = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString last = sentinel(++run);
        const QByteArray tail = last.toLatin1() + "\r\n";
        std::atomic<bool> stop = false;
        QElapsedTimer clock;
        clock.start();
        std::thread writer([&] {
            if (writeAll(client, stream, stop)) {
                writeAll(client, tail, stop);
            }
        });
        const bool done = waitUntilShown(window, last);
        const auto nanoseconds = static_cast<double>(clock.nsecsElapsed());
        stop = true;
        writer.join();
        if (!done) {
            state.SkipWithError("the last line was never shown");
            break;
        }
        totals->lines += StreamLines;
        totals->seconds += nanoseconds / 1e9;
        bytes += stream.size() + tail.size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(StreamLines) * static_cast<double>(run), benchmark::Counter::kIsRate);
}

// Latency figures in milliseconds, for the closing summary.
struct Latency {
    double p50 = 0;
    double p99 = 0;
};
Latency quietLatency;
Latency steadyLatency;

// From the write into the pseudo-terminal until the output box holds the line: 1,000 lines,
// each `gapMicroseconds` after the one before.
void latency(benchmark::State& state, std::chrono::microseconds gap, Latency* result) {
    using Clock = std::chrono::steady_clock;
    constexpr int Lines = 1000;
    ReadyWindow ready;
    if (ready.error) {
        state.SkipWithError(ready.error);
        return;
    }
    QTextDocument* document = ready.window.Text2->document();
    for (auto _ : state) {
        std::vector<Clock::time_point> written(Lines);
        std::vector<Clock::time_point> shownAt(Lines);
        int lastShown = -1;
        QEventLoop loop;
        // The box changes only when it is brought up to date; every line it now holds that was
        // not there before was shown at this moment.
        const auto hook = QObject::connect(document, &QTextDocument::contentsChanged, [&] {
            const Clock::time_point now = Clock::now();
            int newest = lastShown;
            for (QTextBlock row = document->lastBlock().previous(); row.isValid();
                 row = row.previous()) {
                const QString text = row.text();
                if (!text.startsWith(QLatin1String("probe "))) {
                    break;
                }
                const int number = text.mid(6).toInt();
                if (number <= lastShown) {
                    break;
                }
                shownAt[static_cast<std::size_t>(number)] = now;
                newest = std::max(newest, number);
            }
            lastShown = newest;
            if (lastShown == Lines - 1) {
                loop.quit();
            }
        });
        std::atomic<bool> stop = false;
        std::thread writer([&] {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < Lines && !stop; ++i) {
                std::this_thread::sleep_until(start + i * gap);
                const QByteArray text = "probe " + QByteArray::number(i) + "\r\n";
                written[static_cast<std::size_t>(i)] = Clock::now();
                writeAll(ready.line.peerDescriptor(), text, stop);
            }
        });
        QTimer::singleShot(WaitMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        stop = true;
        writer.join();
        QObject::disconnect(hook);
        if (lastShown != Lines - 1) {
            state.SkipWithError("not every line was shown");
            return;
        }
        std::vector<double> milliseconds;
        for (int i = 0; i < Lines; ++i) {
            const auto index = static_cast<std::size_t>(i);
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(shownAt[index] - written[index]).count());
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        result->p50 = milliseconds[Lines / 2];
        result->p99 = milliseconds[Lines * 99 / 100];
        state.counters["p50_ms"] = result->p50;
        state.counters["p99_ms"] = result->p99;
    }
}

void bareWidget(benchmark::State& state) {
    const std::vector<QByteArray>& body = streamBody();
    // Configured like the output box, so only the path in front of it differs.
    QPlainTextEdit box;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(8.25);
    box.setFont(font);
    box.resize(585, 321);
    box.setReadOnly(true);
    box.setUndoRedoEnabled(false);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setMaximumBlockCount(tavolin::OutputModel::MaxOutputLines);
    box.show();
    QCoreApplication::processEvents();

    int run = 0;
    for (auto _ : state) {
        const QString last = sentinel(++run);
        QElapsedTimer clock;
        clock.start();
        for (std::size_t i = 0; i < body.size(); ++i) {
            box.appendPlainText(QString::fromLatin1(body[i]));
            // Often enough that the box paints while it fills, as it would in use.
            if (i % 64 == 63) {
                QCoreApplication::processEvents();
            }
        }
        box.appendPlainText(last);
        QCoreApplication::processEvents();
        bareWidgetTotals.lines += StreamLines;
        bareWidgetTotals.seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(StreamLines) * static_cast<double>(run), benchmark::Counter::kIsRate);
}

BENCHMARK(wholePath)
    ->Name("whole_path")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(modemPath, plain, false, &modemPlainTotals)
    ->Name("modem_plain")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(modemPath, telnet, true, &modemTelnetTotals)
    ->Name("modem_telnet")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(latency, quiet, std::chrono::milliseconds(20), &quietLatency)
    ->Name("latency_quiet_line")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(latency, steady, std::chrono::milliseconds(1), &steadyLatency)
    ->Name("latency_1000_lines_per_second")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bareWidget)
    ->Name("bare_QPlainTextEdit")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (wholePathTotals.seconds > 0 && bareWidgetTotals.seconds > 0) {
        std::cout << std::fixed << std::setprecision(0) << "whole path: " << wholePathTotals.rate()
                  << " lines/s, bare QPlainTextEdit: " << bareWidgetTotals.rate()
                  << " lines/s, ratio " << std::setprecision(2)
                  << wholePathTotals.rate() / bareWidgetTotals.rate() << '\n';
    }
    if (modemPlainTotals.seconds > 0 && modemTelnetTotals.seconds > 0) {
        std::cout << std::fixed << std::setprecision(0)
                  << "built-in modem: " << modemPlainTotals.rate() << " lines/s plain, "
                  << modemTelnetTotals.rate()
                  << " lines/s with telnet (pseudo-terminal: " << wholePathTotals.rate()
                  << " lines/s)\n";
    }
    if (quietLatency.p99 > 0) {
        std::cout << std::setprecision(2) << "latency, quiet line: p50 " << quietLatency.p50
                  << " ms, p99 " << quietLatency.p99 << " ms; at 1,000 lines/s: p50 "
                  << steadyLatency.p50 << " ms, p99 " << steadyLatency.p99 << " ms\n";
    }
    return 0;
}
