// What a long session costs: the program's resident memory after ten thousand and after ten
// million shown lines, with the log off and on; and what wakes the program while the line is
// quiet.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "bench_case.h"
#include "bench_support.h"
#include "wake_counters.h"

namespace tavolin::bench {

namespace {

constexpr int FewLines = 10'000;
constexpr long long ManyLines = 10'000'000;
// The log of ten million lines would fill 550 MB of disk; it is cut back to nothing whenever
// it passes this size. The program writes on where it was, so the file only has a hole in front.
constexpr qint64 LogCutBytes = 64 * 1024 * 1024;

// Runs the event loop for a while, so that refreshes and deferred deletions are done.
void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sends `bytes` and the sentinel of run 0 from a writer thread, and waits until both are shown.
bool sendAndWait(ReadyWindow& ready, QByteArrayView bytes) {
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        if (writeAll(ready.line.peerDescriptor(), bytes, stop)) {
            writeAll(ready.line.peerDescriptor(), QByteArray(sentinel(0).toLatin1() + "\r\n"),
                     stop);
        }
    });
    const bool done = waitUntilShown(ready.window, sentinel(0));
    stop = true;
    writer.join();
    return done;
}

// Cuts the log back unless the last line may be in it already.
void cutLog(const Form1& window, const QString& last) {
    const auto& rows = window.outputModel().rows();
    if (rows.size() >= 2 && rows[rows.size() - 2].text == last) {
        return;
    }
    struct stat status {};
    if (::stat("tvlog001.txt", &status) == 0 && status.st_size > LogCutBytes) {
        ::truncate("tvlog001.txt", 0);
    }
}

void memory(benchmark::State& state, bool logging) {
    const std::vector<QByteArray>& body = streamBody();
    const QByteArray& stream = streamBytes();
    const long long perRound = std::count_if(body.begin(), body.end(), shownWhenReady) + 1;
    // The first lines up to the one that makes FewLines shown lines with the sentinel.
    qsizetype fewBytes = 0;
    for (std::size_t i = 0, shownLines = 0; shownLines + 1 < FewLines; ++i) {
        shownLines += shownWhenReady(body[i]) ? 1 : 0;
        fewBytes += body[i].size() + 2;
    }
    for (auto _ : state) {
        ReadyWindow ready;
        if (!windowReady(state, ready, logging)) {
            return;
        }
        const int peer = ready.line.peerDescriptor();
        if (!sendAndWait(ready, QByteArrayView(stream.constData(), fewBytes))) {
            state.SkipWithError("the first lines were never shown");
            return;
        }
        settle(200);
        const double few = residentMiB();

        const int rounds = static_cast<int>((ManyLines - FewLines + perRound - 1) / perRound);
        std::atomic<bool> stop = false;
        std::thread writer([&] {
            for (int round = 1; round <= rounds; ++round) {
                if (!writeAll(peer, stream, stop) ||
                    !writeAll(peer, QByteArray(sentinel(round).toLatin1() + "\r\n"), stop)) {
                    return;
                }
            }
        });
        const QString last = sentinel(rounds);
        const bool done = waitUntilShown(ready.window, last, [&] {
            if (logging) {
                cutLog(ready.window, last);
            }
        });
        stop = true;
        writer.join();
        if (!done || (logging && !loggedLast(last))) {
            state.SkipWithError("the last line was never shown or logged");
            return;
        }
        settle(200);
        const double many = residentMiB();
        Summary& figures = summary();
        (logging ? figures.fewLinesLoggingMiB : figures.fewLinesMiB) = few;
        (logging ? figures.manyLinesLoggingMiB : figures.manyLinesMiB) = many;
        figures.fewLines = FewLines;
        figures.manyLines = FewLines + rounds * perRound;
        state.counters["RSS_MiB_10k"] = few;
        state.counters["RSS_MiB_10M"] = many;
    }
}

constexpr int QuietMilliseconds = 5000;

void idle(benchmark::State& state) {
    for (auto _ : state) {
        ReadyWindow ready;
        if (!windowReady(state, ready)) {
            return;
        }
        const QByteArray& stream = streamBytes();
        if (!sendAndWait(
                ready, QByteArrayView(stream.constData(), stream.indexOf("\r\n", 64 * 1024) + 2))) {
            state.SkipWithError("the lines were never shown");
            return;
        }
        settle(1500);

        QEventLoop loop;
        QTimer quit;
        quit.setSingleShot(true);
        QObject::connect(&quit, &QTimer::timeout, &loop, &QEventLoop::quit);
        TimerCounter counter(ready.window.Timer1, quit);
        QCoreApplication::instance()->installEventFilter(&counter);
        const QString thread = QStringLiteral("/proc/self/task/%1/status").arg(::gettid());
        const long threadBefore = statusField(thread, "voluntary_ctxt_switches");
        const long programBefore = programSwitches();
        quit.start(QuietMilliseconds);
        loop.exec();
        // The wake-up that ends the spell is the benchmark's own.
        const long threadWakes = statusField(thread, "voluntary_ctxt_switches") - threadBefore - 1;
        const long programWakes = programSwitches() - programBefore - 1;
        QCoreApplication::instance()->removeEventFilter(&counter);

        Idle& figures = summary().idle;
        figures.seconds = QuietMilliseconds / 1000.0;
        figures.windowThreadSwitches = threadWakes;
        figures.programSwitches = programWakes;
        figures.ticks = counter.ticks;
        figures.otherTimers = counter.others;
        state.counters["window_thread_wakes/s"] =
            static_cast<double>(threadWakes) / figures.seconds;
        state.counters["ticks"] = static_cast<double>(counter.ticks);
    }
}

BENCHMARK_CAPTURE(memory, log_off, false)->Name("memory_10k_and_10M_lines")->Apply(runOnce);
BENCHMARK_CAPTURE(memory, log_on, true)->Name("memory_10k_and_10M_lines_logging")->Apply(runOnce);
BENCHMARK(idle)->Name("idle_quiet_line")->Apply(runOnce);

}  // namespace

}  // namespace tavolin::bench
