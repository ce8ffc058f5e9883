// How fast received text reaches the output box: the whole path from a pseudo-terminal, or from
// a local server through the built-in modem, through the real main window, against a bare
// QPlainTextEdit fed the same lines; and how long a lone line takes to appear. The other cases
// (chunk sizes, stalls, memory, idle) live beside this file; main() prints every figure in one
// table at the end.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "bench_case.h"
#include "bench_support.h"
#include "bench_table.h"

namespace tavolin::bench {

namespace {

// Each iteration a writer thread sends the stream, then a sentinel line, into `peer` as fast as
// the window takes it; the clock stops when the sentinel is in the box (and in the log, if one
// is kept).
void timeTheStream(benchmark::State& state, Form1& window, int peer, const QByteArray& stream,
                   bool logging, Totals* totals) {
    int run = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString last = sentinel(++run);
        const QByteArray tail = last.toLatin1() + "\r\n";
        std::atomic<bool> stop = false;
        QElapsedTimer clock;
        clock.start();
        std::thread writer([&] {
            if (writeAll(peer, stream, stop)) {
                writeAll(peer, tail, stop);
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
        if (logging && !loggedLast(last)) {
            state.SkipWithError("the last line is not in the log");
            break;
        }
        totals->count += StreamLines;
        totals->seconds += nanoseconds / 1e9;
        bytes += stream.size() + tail.size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(StreamLines) * static_cast<double>(run), benchmark::Counter::kIsRate);
}

void wholePath(benchmark::State& state, bool logging, Totals* totals) {
    ReadyWindow ready;
    if (!windowReady(state, ready, logging)) {
        return;
    }
    timeTheStream(state, ready.window, ready.line.peerDescriptor(), streamBytes(), logging, totals);
}

void modemPath(benchmark::State& state, bool telnet, Totals* totals) {
    const QByteArray stream = telnet ? telnetEscaped(streamBytes()) : streamBytes();
    ModemWindow ready(telnet);
    if (!windowReady(state, ready)) {
        return;
    }
    timeTheStream(state, ready.window, ready.server.client(), stream, false, totals);
}

// From the write into the pseudo-terminal until the output box holds the line: 1,000 lines,
// each `gap` after the one before.
void latency(benchmark::State& state, std::chrono::microseconds gap, Latency* result) {
    using Clock = std::chrono::steady_clock;
    constexpr int Lines = 1000;
    ReadyWindow ready;
    if (!windowReady(state, ready)) {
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
    box.setMaximumBlockCount(OutputModel::MaxOutputLines);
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
        summary().bareWidget.count += StreamLines;
        summary().bareWidget.seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(StreamLines) * static_cast<double>(run), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(wholePath, log_off, false, &summary().pseudoTerminal)
    ->Name("whole_path")
    ->Apply(runOnce);
BENCHMARK_CAPTURE(wholePath, log_on, true, &summary().pseudoTerminalLogging)
    ->Name("whole_path_logging")
    ->Apply(runOnce);
BENCHMARK_CAPTURE(modemPath, plain, false, &summary().modemPlain)
    ->Name("modem_plain")
    ->Apply(runOnce);
BENCHMARK_CAPTURE(modemPath, telnet, true, &summary().modemTelnet)
    ->Name("modem_telnet")
    ->Apply(runOnce);
BENCHMARK_CAPTURE(latency, quiet, std::chrono::milliseconds(20), &summary().quietLine)
    ->Name("latency_quiet_line")
    ->Apply(runOnce);
BENCHMARK_CAPTURE(latency, steady, std::chrono::milliseconds(1), &summary().steadyLines)
    ->Name("latency_1000_lines_per_second")
    ->Apply(runOnce);
BENCHMARK(bareWidget)->Name("bare_QPlainTextEdit")->Apply(runOnce);

}  // namespace

}  // namespace tavolin::bench

int main(int argc, char** argv) {
    using namespace tavolin::bench;
    if (isIdleProbe(argc, argv)) {
        return idleProbeMain(argc, argv);
    }
    if (isX11Run(argc, argv)) {
        return x11Main(argc, argv);
    }
    // The cases under X run in a child process with the same arguments, after these.
    const std::vector<char*> original(argv, argv + argc);
    bool withX11 = true;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--no-x11") {
            withX11 = false;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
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
    if (withX11) {
        summary().x11 =
            runX11Child(static_cast<int>(original.size()), const_cast<char**>(original.data()));
    }
    printTable(summary());
    return 0;
}
