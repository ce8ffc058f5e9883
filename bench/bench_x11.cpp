// What the program costs at the rates players see, drawn by a real X server: CPU per line at a
// paced 960 B/s and 50 KB/s through the pseudo-terminal and the built-in modem, the time from
// the server's write until the X server has drawn the line, room lines, and the idle window.

#include "bench_x11.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "bench_support.h"
#include "bench_table.h"
#include "memory_use.h"
#include "pacer.h"
#include "ui/caret_rest.h"
#include "wake_counters.h"
#include "x_server.h"

namespace tavolin::bench {

namespace {

constexpr int PacedSecondsDefault = 30;
// Also part of the time runIdleProbe allows its child process.
constexpr int IdleSeconds = 10;
constexpr int QuietLines = 200;
// At 100 ms apart the 200 lines take 20 s. The gap is also the longest time in which a drawing is
// still counted for its line.
constexpr int QuietGapMicroseconds = 100'000;
constexpr int RoomLines = 2000;
// 2000 lines at 2 ms make a span of 4 s.
constexpr int RoomGapMicroseconds = 2000;
constexpr int PictureFiles = 10'000;

// TAVOLIN_BENCH_PACED_SECONDS shortens the paced spans, for a profile or a quick look.
int pacedSeconds() {
    // The value is 0 when the variable is unset or not a number, so that case falls back to the
    // default, as does a negative number.
    const int seconds = qEnvironmentVariableIntValue("TAVOLIN_BENCH_PACED_SECONDS");
    return seconds > 0 ? seconds : PacedSecondsDefault;
}

// TAVOLIN_BENCH_PACED_SLOWER=N divides the paced rates by N, so that under callgrind, which
// runs the program some 50 times slower, lines still come one at a time as they do at full speed.
double pacedRate(double bytesPerSecond) {
    // With N = 50 a rate of 50,000 B/s becomes 1000. The names under which the figures are kept
    // still carry the undivided rate.
    const int slower = qEnvironmentVariableIntValue("TAVOLIN_BENCH_PACED_SLOWER");
    return slower > 1 ? bytesPerSecond / slower : bytesPerSecond;
}

// The cases leave their results here, and x11Main writes or prints them after the run. Cases that
// were filtered out leave their part empty.
X11Figures& figures() {
    static X11Figures all;
    return all;
}

// Points at a local of x11Main and is null outside its run. SpanStart and spanSince use it without
// a test, so a case has to pass xReady first.
XServer*& xServer() {
    static XServer* server = nullptr;
    return server;
}

// The argument `--name=value`, or nothing.
std::optional<QString> option(int argc, char** argv, const char* name) {
    // The '=' is part of the prefix, so "--x11-figures=out.json" gives "out.json", while
    // "--x11-figures" alone gives nothing. An empty value after the '=' is returned as an empty
    // string, not as nothing.
    const QByteArray prefix = QByteArray("--") + name + '=';
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.constData(), static_cast<std::size_t>(prefix.size())) ==
            0) {
            return QString::fromLocal8Bit(argv[i] + prefix.size());
        }
    }
    return std::nullopt;
}

bool flag(int argc, char** argv, const char* name) {
    const QByteArray wanted = QByteArray("--") + name;
    for (int i = 1; i < argc; ++i) {
        // The whole argument has to match, so that "--x11-figures=out.json" is not taken for
        // "--x11".
        if (wanted == argv[i]) {
            return true;
        }
    }
    return false;
}

// The arguments without this file's own, for the benchmark library.
std::vector<char*> benchmarkArguments(int argc, char** argv) {
    // x11Main ends with an error on arguments the benchmark library does not know, so these must
    // be gone by then. The pointers still refer to the caller's argv, which has to outlive the
    // list.
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (i > 0 &&
            (argument == "--x11" || argument == "--no-x11" ||
             argument.startsWith("--x11-figures=") || argument.startsWith("--idle-probe="))) {
            continue;
        }
        kept.push_back(argv[i]);
    }
    // An argument vector ends with a null pointer. It makes the list one longer than the argument
    // count, which x11Main allows for.
    kept.push_back(nullptr);
    return kept;
}

// Runs the event loop for a while.
void settle(int milliseconds) {
    // Other events are handled meanwhile, so the window starts up, draws and runs its timers as
    // usual.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `line` is shown, without waking the program before `quietMs` has
// passed: a poll during the span would be counted as the program's own work.
bool waitQuietly(const Form1& window, const QString& line, int quietMs) {
    QEventLoop loop;
    bool done = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (shown(window, line)) {
            done = true;
            loop.quit();
        }
    });
    // The check timer starts only now: for a quiet span of 30,000 ms the first look comes about 10
    // ms after it, then one every 10 ms. The line may thus be noticed some 10 ms after it was
    // shown.
    QTimer::singleShot(quietMs, &check, [&check] { check.start(10); });
    // The limit counts from the end of the quiet span, so a longer span does not eat into the
    // waiting time.
    QTimer::singleShot(quietMs + WaitMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return done;
}

// Constructing the object takes the readings. `window` is the CPU time of the calling thread, so
// this object and the matching spanSince must both be on the window's thread.
struct SpanStart {
    std::int64_t wall = monotonicNanoseconds();
    double program = processCpuSeconds();
    double window = threadCpuSeconds();
    double server = processCpuSeconds(xServer()->pid());
};

// Each figure is the present reading less the one in `start`. The line count comes from the
// caller, since the clocks know nothing of it.
CpuSpan spanSince(const SpanStart& start, double lines) {
    CpuSpan span;
    span.seconds = static_cast<double>(monotonicNanoseconds() - start.wall) / 1e9;
    span.program = processCpuSeconds() - start.program;
    span.window = threadCpuSeconds() - start.window;
    span.xServer = processCpuSeconds(xServer()->pid()) - start.server;
    span.lines = lines;
    return span;
}

// Has the writer send `paced` into `peer`, waits `quietMs` and then until its last line is in
// the box, and gives the CPU that span took; nothing, with the case skipped and why, when the
// writer took no order or the line never came.
std::optional<CpuSpan> pacedSpan(benchmark::State& state, int peer, const PaceOrder& paced,
                                 const Form1& window, const QString& last, int quietMs) {
    // Read before the order goes out, so that the work for the first line falls inside the span.
    const SpanStart start;
    if (!Pacer::send(peer, paced)) {
        state.SkipWithError("the writer took no order");
        return std::nullopt;
    }
    const bool done = waitQuietly(window, last, quietMs);
    // Fetched before `done` is looked at, because the span needs the number of lines the writer
    // really sent.
    const PaceResult written = Pacer::result();
    const CpuSpan span = spanSince(start, written.lines);
    // A line that was shown does not make up for a writer that reported trouble: its line count
    // would then be no basis for a cost per line.
    if (!done || !written.ok) {
        state.SkipWithError("the last line was never shown");
        return std::nullopt;
    }
    return span;
}

PaceOrder order(PaceOrder::Kind kind, const QString& last) {
    PaceOrder paced;
    paced.kind = kind;
    const QByteArray text = last.toLatin1();
    // At most one byte less than the array holds is copied. A longer sentinel would be cut, and
    // the window would then wait for a line that is not sent whole.
    std::memcpy(
        paced.sentinel, text.constData(),
        std::min<std::size_t>(sizeof paced.sentinel - 1, static_cast<std::size_t>(text.size())));
    return paced;
}

// Each case that needs the X server calls this first, before it builds a window. No server object
// and a server that failed to start give different reasons.
bool xReady(benchmark::State& state) {
    if (!xServer() || !xServer()->error().isEmpty()) {
        state.SkipWithError(
            qPrintable(xServer() ? xServer()->error() : QStringLiteral("no X server")));
        return false;
    }
    if (!Pacer::running()) {
        state.SkipWithError("the writer process did not start");
        return false;
    }
    return true;
}

// Feeds the stream at `bytesPerSecond` for the paced span and counts the CPU it took.
void pacedCpu(benchmark::State& state, Form1& window, int peer, bool telnet, double bytesPerSecond,
              const QString& name) {
    // Whatever start-up left to draw is drawn before the span.
    settle(1000);
    for (auto _ : state) {
        // A fixed number is enough here: registerCases sets one iteration, and each call of the
        // case gets a window of its own.
        const QString last = sentinel(1);
        PaceOrder paced = order(PaceOrder::Kind::Stream, last);
        paced.bytesPerSecond = pacedRate(bytesPerSecond);
        paced.seconds = pacedSeconds();
        paced.telnet = telnet;
        const std::optional<CpuSpan> measured =
            pacedSpan(state, peer, paced, window, last, pacedSeconds() * 1000);
        if (!measured) {
            return;
        }
        const CpuSpan& span = *measured;
        // The entry is replaced when the case is repeated, so the last repetition is the one in
        // the table.
        figures().paced[name] = span;
        // CPU seconds turned into milliseconds per line: 0.3 s over 300 lines is 1 ms. The minute
        // figure below uses the wall time instead: 0.3 s in a span of 30 s is 0.6 s per minute.
        state.counters["program_ms/line"] = span.program * 1000 / span.lines;
        state.counters["Xserver_ms/line"] = span.xServer * 1000 / span.lines;
        state.counters["program_s/min"] = span.program * 60 / span.seconds;
    }
}

void pacedPseudoTerminal(benchmark::State& state, double bytesPerSecond) {
    if (!xReady(state)) {
        return;
    }
    ReadyWindow ready;
    if (ready.error) {
        state.SkipWithError(ready.error);
        return;
    }
    pacedCpu(state, ready.window, ready.line.peerDescriptor(), false, bytesPerSecond,
             QStringLiteral("pty %1").arg(bytesPerSecond));
}

void pacedModem(benchmark::State& state, double bytesPerSecond) {
    if (!xReady(state)) {
        return;
    }
    // Telnet is on at both ends: here for the modem, and in the order that pacedCpu gives the
    // writer. The two have to be changed together.
    ModemWindow ready(true);
    if (ready.error) {
        state.SkipWithError(ready.error);
        return;
    }
    pacedCpu(state, ready.window, ready.server.client(), true, bytesPerSecond,
             QStringLiteral("modem %1").arg(bytesPerSecond));
}

// Takes its own copy, since it sorts. With 200 values, 50 percent picks index 100 and 99 percent
// index 198, the second largest; the clamp matters for 100 percent. No values give 0, so a 0 can
// also mean that nothing was measured.
double percentile(std::vector<double> values, int percent) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           values.size() * static_cast<std::size_t>(percent) / 100)];
}

// From the server's write of a lone line until the X server reports the output box drawn.
void quietLineToScreen(benchmark::State& state) {
    if (!xReady(state)) {
        return;
    }
    ReadyWindow ready;
    if (ready.error) {
        state.SkipWithError(ready.error);
        return;
    }
    Form1& window = ready.window;
    settle(1000);
    QWidget* viewport = window.Text2->viewport();
    const qreal ratio = window.devicePixelRatioF();
    // Qt measures widgets in logical pixels, the X server in real ones. At a ratio of 2 a viewport
    // of 400 by 300 at (10, 20) becomes 800 by 600 at (20, 40).
    const QRect box(viewport->mapTo(&window, QPoint()) * ratio, viewport->size() * ratio);
    DamageWatch damage(xServer()->display(), static_cast<std::uint32_t>(window.winId()));
    if (!damage.error().isEmpty()) {
        state.SkipWithError(qPrintable(damage.error()));
        return;
    }
    for (auto _ : state) {
        const QString last = sentinel(2);
        QTextDocument* document = window.Text2->document();
        // One entry per probe line, 0 as long as the line has not been seen in the document.
        std::vector<std::int64_t> changed(QuietLines, 0);
        QEventLoop loop;
        // One change may bring several lines, so the walk goes back from the last completed block
        // and gives each new probe line the same time.
        const auto hook = QObject::connect(document, &QTextDocument::contentsChanged, [&] {
            const std::int64_t now = monotonicNanoseconds();
            for (QTextBlock row = document->lastBlock().previous(); row.isValid();
                 row = row.previous()) {
                const QString text = row.text();
                if (text == last) {
                    // The sentinel ends the wait, but probe lines that came in the same change
                    // stand above it and still need their time.
                    loop.quit();
                    continue;
                }
                if (!text.startsWith(QLatin1String("probe "))) {
                    break;
                }
                // The number follows the six characters of "probe ": "probe 17" sets entry 17.
                const auto number = static_cast<std::size_t>(text.mid(6).toInt());
                // A line that already has a time was seen at an earlier change, and so were those
                // above it. Stopping here keeps the first time and spares the walk through the
                // whole box.
                if (number >= changed.size() || changed[number] != 0) {
                    break;
                }
                changed[number] = now;
            }
        });
        // The result is dropped: what was drawn before the first probe line belongs to none of
        // them.
        damage.taken();
        PaceOrder paced = order(PaceOrder::Kind::Probes, last);
        paced.count = QuietLines;
        paced.gapMicroseconds = QuietGapMicroseconds;
        Pacer::send(ready.line.peerDescriptor(), paced);
        // 20 s for the lines themselves plus the usual waiting time, in case the sentinel does not
        // come.
        QTimer::singleShot(QuietLines * QuietGapMicroseconds / 1000 + WaitMilliseconds, &loop,
                           &QEventLoop::quit);
        loop.exec();
        // The connected function refers to `changed` and `loop`, which end with this iteration,
        // while the document lives on.
        QObject::disconnect(hook);
        // The document changes before the screen does, so the drawing of the last lines needs a
        // moment to be reported.
        settle(200);
        const PaceResult written = Pacer::result();
        const std::vector<DamageWatch::Damage> drawn = damage.taken();
        // Entry i of the writer's times is paired with probe line i below, so a short list cannot
        // be used.
        if (!written.ok || written.probeWritten.size() != static_cast<std::size_t>(QuietLines)) {
            state.SkipWithError("the writer did not write every line");
            return;
        }
        std::vector<double> toDocument, toScreen;
        int missed = 0;
        for (std::size_t i = 0; i < written.probeWritten.size(); ++i) {
            const std::int64_t at = written.probeWritten[i];
            // A line owns the time from its write to the next one. The last line has no successor
            // and gets the same 100 ms, in nanoseconds.
            const std::int64_t next = i + 1 < written.probeWritten.size()
                                          ? written.probeWritten[i + 1]
                                          : at + QuietGapMicroseconds * 1000;
            // Lines never seen in the document are left out, as a 0 would give a large negative
            // time.
            if (changed[i] != 0) {
                toDocument.push_back(static_cast<double>(changed[i] - at) / 1e6);
            }
            // Only a drawing that touches the output box counts, not one elsewhere in the window.
            // The times are compared directly, so writer, document hook and damage watch must use
            // the same clock.
            const auto first = std::find_if(drawn.begin(), drawn.end(), [&](const auto& d) {
                return d.nanoseconds >= at && d.nanoseconds < next && d.area.intersects(box);
            });
            if (first == drawn.end()) {
                // A line drawn later than 100 ms after its write counts as missed, not as slow.
                // The screen percentiles cover the other lines only and have to be read together
                // with `missed`.
                ++missed;
            } else {
                toScreen.push_back(static_cast<double>(first->nanoseconds - at) / 1e6);
            }
        }
        PixelLatency& result = figures().latency;
        result.lines = QuietLines;
        result.missed = missed;
        result.documentP50 = percentile(toDocument, 50);
        result.documentP99 = percentile(toDocument, 99);
        result.screenP50 = percentile(toScreen, 50);
        result.screenP99 = percentile(toScreen, 99);
        state.counters["screen_p50_ms"] = result.screenP50;
        state.counters["screen_p99_ms"] = result.screenP99;
        state.counters["document_p50_ms"] = result.documentP50;
        state.counters["missed"] = missed;
    }
}

// Room lines, one every 2 ms, each its own received-data event.
void roomLines(benchmark::State& state, PaceOrder::Kind kind, bool bigDirectory,
               const QString& name) {
    if (!xReady(state)) {
        return;
    }
    ReadyWindow ready;
    if (ready.error) {
        state.SkipWithError(ready.error);
        return;
    }
    // Removed with its files when the case returns, also on the early returns.
    QTemporaryDir pictures;
    if (bigDirectory) {
        for (int i = 0; i < PictureFiles; ++i) {
            // The files stay empty, so what the case adds is a directory with many names, not
            // picture data.
            QFile file(pictures.filePath(QStringLiteral("scene%1.dat").arg(i)));
            if (!file.open(QIODevice::WriteOnly)) {
                state.SkipWithError("the picture directory could not be filled");
                return;
            }
        }
        // Set before the wait below, so that work caused by the new path is done before the span
        // starts.
        ready.window.session().settings().setPicturePath(pictures.path() + QLatin1Char('/'));
    }
    settle(1000);
    for (auto _ : state) {
        const QString last = sentinel(3);
        PaceOrder paced = order(kind, last);
        paced.count = RoomLines;
        paced.gapMicroseconds = RoomGapMicroseconds;
        const std::optional<CpuSpan> measured =
            pacedSpan(state, ready.line.peerDescriptor(), paced, ready.window, last,
                      RoomLines * RoomGapMicroseconds / 1000);
        if (!measured) {
            return;
        }
        const CpuSpan& span = *measured;
        figures().rooms[name] = span;
        // Microseconds here, not the milliseconds of the paced cases: 0.4 s over 2000 lines is 200
        // us each.
        state.counters["program_us/room_line"] = span.program * 1e6 / span.lines;
        state.counters["Xserver_us/room_line"] = span.xServer * 1e6 / span.lines;
    }
}

// ---- The idle probe, a process of its own ----

QString mappingKind(const QString& path) {
    // The order of the tests decides, from narrow to broad: a plugin is a shared library too, and
    // ".so" further down would otherwise claim it and the Qt libraries.
    if (path.contains(QLatin1String("/plugins/"))) {
        return QStringLiteral("Qt plugins");
    }
    if (path.contains(QLatin1String("libQt6"))) {
        return QStringLiteral("Qt libraries");
    }
    if (path.endsWith(QLatin1String(".ttf")) || path.endsWith(QLatin1String(".otf")) ||
        path.contains(QLatin1String("fontconfig"))) {
        return QStringLiteral("font files and caches");
    }
    // Linux lists System V shared memory segments under names that begin with "/SYSV".
    if (path.contains(QLatin1String("/SYSV"))) {
        return QStringLiteral("shared images (MIT-SHM)");
    }
    // Looked for anywhere in the path, because library names often go on after it, as in
    // "libc.so.6".
    if (path.contains(QLatin1String(".so"))) {
        return QStringLiteral("other libraries");
    }
    if (path.isEmpty() || path == QLatin1String("[heap]")) {
        return QStringLiteral("heap and anonymous");
    }
    if (path.startsWith(QLatin1String("[stack"))) {
        return QStringLiteral("stacks");
    }
    return QStringLiteral("program and other");
}

// Resident memory by mapping, from /proc/self/smaps.
void readMappings(IdleProbe& probe) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return;
    }
    std::map<QString, double> byPath;
    // The file has a heading line for each mapping, followed by its figures. This is the path from
    // the latest heading, to which the next "Rss:" line belongs.
    QString current;
    // An empty result means the end, since a blank line would still hold its line end. The size of
    // a file under /proc is no help, being reported as 0.
    for (QByteArray line = smaps.readLine(); !line.isEmpty(); line = smaps.readLine()) {
        auto kib = [&line](qsizetype prefix) {
            // Despite the name the result is in MiB: "Rss: 2048 kB" gives 2. `prefix` is the
            // length of the key with its colon, 4 for "Rss:" and 14 for "Private_Dirty:".
            return line.mid(prefix).trimmed().split(' ').value(0).toDouble() / 1024;
        };
        if (line.startsWith("Rss:")) {
            // A file is usually mapped in several parts; they add up under its path.
            byPath[current] += kib(4);
        } else if (line.startsWith("Pss:")) {
            probe.proportionalMiB += kib(4);
        } else if (line.startsWith("Private_Dirty:")) {
            probe.privateDirtyMiB += kib(14);
        } else if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                   line.contains('-')) {
            // Headings start with an address range such as "7f10-7f20". The first digit alone
            // would not tell them apart, as "Anonymous:" also starts with a hexadecimal letter.
            // Five fields stand before the path, and a path with spaces is joined again; with no
            // sixth field the mapping is anonymous.
            const QList<QByteArray> fields = line.simplified().split(' ');
            current =
                fields.size() > 5 ? QString::fromLocal8Bit(fields.mid(5).join(' ')) : QString();
        }
    }
    for (const auto& [path, mib] : byPath) {
        // Different paths may fall under one kind, so this adds up as well, while `biggest` keeps
        // them apart.
        probe.residentByKind[mappingKind(path)] += mib;
        probe.biggest.emplace_back(path.isEmpty() ? QStringLiteral("[anonymous]") : path, mib);
    }
    std::sort(probe.biggest.begin(), probe.biggest.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    // Keeps the ten largest; the minimum stops a shorter list from being filled up with empty
    // entries.
    probe.biggest.resize(std::min<std::size_t>(probe.biggest.size(), 10));
}

// `seconds` is set only once the whole measurement is done. The early returns leave it alone, and
// idleProbeMain takes a value of 0 or less as a failure.
IdleProbe measureIdle() {
    IdleProbe probe;
    ReadyWindow ready;
    if (ready.error) {
        return probe;
    }
    QByteArray lines;
    for (int i = 0; i < 1000; ++i) {
        lines += "A quiet evening in the square, line " + QByteArray::number(i) + "\r\n";
    }
    // Gives the box some content, so that the idle window is not an empty one. The sentinel tells
    // when all of it is shown.
    ready.line.write(lines + sentinel(0).toLatin1() + "\r\n");
    if (!waitUntilShown(ready.window, sentinel(0))) {
        return probe;
    }
    // As on a player's desktop, the window is the active one and the input line has the focus.
    ready.window.activateWindow();
    // Waits at most 100 times 20 ms, about 2 s. A window that does not become active is still
    // measured; runIdleProbe then says so in the setting's name.
    for (int i = 0; i < 100 && QApplication::activeWindow() != &ready.window; ++i) {
        settle(20);
    }
    probe.active = QApplication::activeWindow() == &ready.window;
    // Idle, as a player away from the keyboard: past the spell after which the caret rests.
    settle(CaretRest::DefaultRestMilliseconds + 2000);
    QEventLoop loop;
    // A timer object instead of QTimer::singleShot, because the counter below is given it.
    QTimer quit;
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, &loop, &QEventLoop::quit);
    TimerCounter counter(ready.window.Timer1, quit);
    // A filter on the application object sees the events of objects in the main thread, so timers
    // deep inside Qt are counted too.
    QCoreApplication::instance()->installEventFilter(&counter);
    long wakes = 0;
    const auto hook = QObject::connect(QAbstractEventDispatcher::instance(),
                                       &QAbstractEventDispatcher::awake, [&wakes] { ++wakes; });
    const QString thread = QStringLiteral("/proc/self/task/%1/status").arg(::gettid());
    // The counts before are read ahead of starting the timer and those after once the loop has
    // ended, so only the idle spell lies between them.
    const long threadBefore = statusField(thread, "voluntary_ctxt_switches");
    const long programBefore = programSwitches();
    quit.start(IdleSeconds * 1000);
    loop.exec();
    // The wake-up that ends the spell is the benchmark's own.
    probe.windowThreadSwitches =
        static_cast<double>(statusField(thread, "voluntary_ctxt_switches") - threadBefore - 1);
    probe.programSwitches = static_cast<double>(programSwitches() - programBefore - 1);
    probe.dispatcherWakes = static_cast<double>(wakes - 1);
    // Hook and filter refer to locals of this function and are taken off before those go.
    QObject::disconnect(hook);
    QCoreApplication::instance()->removeEventFilter(&counter);
    probe.seconds = IdleSeconds;
    probe.ticks = static_cast<double>(counter.ticks);
    probe.otherTimers.insert(counter.others.begin(), counter.others.end());
    // Read before readMappings, whose own strings and maps would otherwise be part of the figure.
    probe.residentMiB = static_cast<double>(testing::residentBytes()) / (1024 * 1024);
    probe.accessibilityActive = QAccessible::isActive();
    readMappings(probe);
    return probe;
}

// The keys have to match those in spanFromJson: the figures cross from one process to another this
// way, and a key that is missing there is read as 0 without any error.
QJsonObject toJson(const CpuSpan& span) {
    return {{QStringLiteral("seconds"), span.seconds},
            {QStringLiteral("lines"), span.lines},
            {QStringLiteral("program"), span.program},
            {QStringLiteral("window"), span.window},
            {QStringLiteral("xServer"), span.xServer}};
}

CpuSpan spanFromJson(const QJsonObject& json) {
    CpuSpan span;
    span.seconds = json[QLatin1String("seconds")].toDouble();
    span.lines = json[QLatin1String("lines")].toDouble();
    span.program = json[QLatin1String("program")].toDouble();
    span.window = json[QLatin1String("window")].toDouble();
    span.xServer = json[QLatin1String("xServer")].toDouble();
    return span;
}

QJsonObject toJson(const std::map<QString, double>& values) {
    QJsonObject json;
    for (const auto& [key, value] : values) {
        json[key] = value;
    }
    return json;
}

// The inverse of the map version of toJson; a missing object arrives here empty and gives an empty
// map.
std::map<QString, double> mapFromJson(const QJsonObject& json) {
    std::map<QString, double> values;
    for (auto it = json.begin(); it != json.end(); ++it) {
        values[it.key()] = it.value().toDouble();
    }
    return values;
}

QJsonObject toJson(const IdleProbe& probe) {
    QJsonArray biggest;
    for (const auto& [path, mib] : probe.biggest) {
        // Pairs in an array keep the order by size; a JSON object would sort them by path.
        biggest.append(QJsonArray{path, mib});
    }
    return {{QStringLiteral("setting"), probe.setting},
            {QStringLiteral("seconds"), probe.seconds},
            {QStringLiteral("active"), probe.active},
            {QStringLiteral("dispatcherWakes"), probe.dispatcherWakes},
            {QStringLiteral("windowThreadSwitches"), probe.windowThreadSwitches},
            {QStringLiteral("programSwitches"), probe.programSwitches},
            {QStringLiteral("ticks"), probe.ticks},
            {QStringLiteral("otherTimers"), toJson(probe.otherTimers)},
            {QStringLiteral("residentMiB"), probe.residentMiB},
            {QStringLiteral("proportionalMiB"), probe.proportionalMiB},
            {QStringLiteral("privateDirtyMiB"), probe.privateDirtyMiB},
            {QStringLiteral("accessibilityActive"), probe.accessibilityActive},
            {QStringLiteral("residentByKind"), toJson(probe.residentByKind)},
            {QStringLiteral("biggest"), biggest}};
}

// Reads the keys that toJson writes for a probe. A new field has to be added in both, or it is
// lost on the way from the child process.
IdleProbe probeFromJson(const QJsonObject& json) {
    IdleProbe probe;
    probe.setting = json[QLatin1String("setting")].toString();
    probe.seconds = json[QLatin1String("seconds")].toDouble();
    probe.active = json[QLatin1String("active")].toBool();
    probe.dispatcherWakes = json[QLatin1String("dispatcherWakes")].toDouble();
    probe.windowThreadSwitches = json[QLatin1String("windowThreadSwitches")].toDouble();
    probe.programSwitches = json[QLatin1String("programSwitches")].toDouble();
    probe.ticks = json[QLatin1String("ticks")].toDouble();
    probe.otherTimers = mapFromJson(json[QLatin1String("otherTimers")].toObject());
    probe.residentMiB = json[QLatin1String("residentMiB")].toDouble();
    probe.proportionalMiB = json[QLatin1String("proportionalMiB")].toDouble();
    probe.privateDirtyMiB = json[QLatin1String("privateDirtyMiB")].toDouble();
    probe.accessibilityActive = json[QLatin1String("accessibilityActive")].toBool();
    probe.residentByKind = mapFromJson(json[QLatin1String("residentByKind")].toObject());
    for (const QJsonValue& entry : json[QLatin1String("biggest")].toArray()) {
        const QJsonArray pair = entry.toArray();
        probe.biggest.emplace_back(pair[0].toString(), pair[1].toDouble());
    }
    return probe;
}

// The idle window in a fresh process, so that nothing of the other cases is in its memory.
std::optional<IdleProbe> runIdleProbe(const QString& setting,
                                      const QProcessEnvironment& environment) {
    // Opened here to get a name, which the child opens again and fills. This handle still stands
    // at the start and reads what the child wrote, and the file is removed with the object.
    QTemporaryFile out;
    if (!out.open()) {
        return std::nullopt;
    }
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--idle-probe=%1").arg(out.fileName())});
    // Allows 70 s in all: the 10 s of idling and 60 s for start-up, the lines and the caret's
    // rest. A start that fails also ends up here.
    if (!probe.waitForFinished((IdleSeconds + 60) * 1000) || probe.exitCode() != 0) {
        return std::nullopt;
    }
    const QJsonObject json = QJsonDocument::fromJson(out.readAll()).object();
    if (json.isEmpty()) {
        return std::nullopt;
    }
    IdleProbe result = probeFromJson(json);
    // The child does not know which setting it runs under, so the name is put in here. An inactive
    // window gives, for example, "no session bus, window not active".
    result.setting =
        setting + (result.active ? QString() : QStringLiteral(", window not active")) +
        (result.accessibilityActive ? QStringLiteral(", accessibility active") : QString());
    return result;
}

// A session bus of its own, for the accessibility bridge to find; ended with this object.
class SessionBus {
public:
    // --nofork keeps the daemon a direct child, so the destructor can end it. The address comes on
    // standard output, which is why only the error channel is forwarded. If the daemon does not
    // start or stays silent, the address is empty.
    SessionBus() {
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
        }
    }
    ~SessionBus() {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

void idleWindow(benchmark::State& state) {
    if (!xReady(state)) {
        return;
    }
    for (auto _ : state) {
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
        base.insert(QStringLiteral("DISPLAY"), xServer()->display());
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Variables inherited from the caller's desktop would otherwise give the first probe a bus
        // or switch accessibility on.
        base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        base.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        // Probes are appended below, so a repeated case would otherwise list them twice.
        figures().idle.clear();
        if (auto probe = runIdleProbe(QStringLiteral("no session bus"), base)) {
            figures().idle.push_back(*probe);
        }
        // Lives until the end of the iteration, because both probes below need the bus running.
        SessionBus bus;
        if (!bus.address().isEmpty()) {
            QProcessEnvironment withBus = base;
            withBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
            if (auto probe =
                    runIdleProbe(QStringLiteral("session bus, no screen reader"), withBus)) {
                figures().idle.push_back(*probe);
            }
            // Added to the same environment, so the third probe differs from the second by this
            // variable alone.
            withBus.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
            if (auto probe =
                    runIdleProbe(QStringLiteral("session bus, accessibility bridge on"), withBus)) {
                figures().idle.push_back(*probe);
            }
        }
        if (figures().idle.empty()) {
            state.SkipWithError("no idle probe came back");
            return;
        }
        // The counters show the first probe that came back: the one without a bus, unless that one
        // failed. The full set is in the figures.
        const IdleProbe& first = figures().idle.front();
        state.counters["wakes/s"] = first.dispatcherWakes / first.seconds;
        state.counters["RSS_MiB"] = first.residentMiB;
    }
}

void registerCases() {
    // These cases last a fixed time or a fixed number of lines, so the library must not repeat
    // them until it has enough samples. Real time is reported because the window's thread sleeps
    // for much of the span.
    auto once = [](benchmark::internal::Benchmark* cases) {
        cases->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    // What follows the function is handed to it after the state, so it has to fit that function's
    // parameters.
    once(benchmark::RegisterBenchmark("x11_cpu_pty_960Bps", pacedPseudoTerminal, 960.0));
    once(benchmark::RegisterBenchmark("x11_cpu_modem_960Bps", pacedModem, 960.0));
    once(benchmark::RegisterBenchmark("x11_cpu_pty_50KBps", pacedPseudoTerminal, 50'000.0));
    once(benchmark::RegisterBenchmark("x11_cpu_modem_50KBps", pacedModem, 50'000.0));
    once(benchmark::RegisterBenchmark("x11_latency_quiet_line_to_screen", quietLineToScreen));
    once(benchmark::RegisterBenchmark("x11_room_changes", roomLines, PaceOrder::Kind::RoomChanges,
                                      false, QStringLiteral("changes")));
    once(benchmark::RegisterBenchmark("x11_room_changes_10000_files", roomLines,
                                      PaceOrder::Kind::RoomChanges, true,
                                      QStringLiteral("changes, 10,000 files")));
    once(benchmark::RegisterBenchmark("x11_room_same", roomLines, PaceOrder::Kind::SameRoom, false,
                                      QStringLiteral("same room")));
    once(benchmark::RegisterBenchmark("x11_idle_window", idleWindow));
}

}  // namespace

QJsonObject X11Figures::toJson() const {
    QJsonObject pacedJson, roomsJson;
    for (const auto& [name, span] : paced) {
        // The namespace is needed: inside this member, plain toJson finds the member and hides the
        // free functions.
        pacedJson[name] = bench::toJson(span);
    }
    for (const auto& [name, span] : rooms) {
        roomsJson[name] = bench::toJson(span);
    }
    QJsonArray idleJson;
    for (const IdleProbe& probe : idle) {
        idleJson.append(bench::toJson(probe));
    }
    return {{QStringLiteral("skipped"), skipped},
            {QStringLiteral("paced"), pacedJson},
            {QStringLiteral("rooms"), roomsJson},
            {QStringLiteral("idle"), idleJson},
            {QStringLiteral("latency"),
             QJsonObject{{QStringLiteral("documentP50"), latency.documentP50},
                         {QStringLiteral("documentP99"), latency.documentP99},
                         {QStringLiteral("screenP50"), latency.screenP50},
                         {QStringLiteral("screenP99"), latency.screenP99},
                         {QStringLiteral("lines"), latency.lines},
                         {QStringLiteral("missed"), latency.missed}}}};
}

// Reads back what toJson wrote. Missing parts become empty or 0, so an empty object gives figures
// without any results, not an error.
X11Figures X11Figures::fromJson(const QJsonObject& json) {
    X11Figures result;
    result.skipped = json[QLatin1String("skipped")].toString();
    const QJsonObject pacedJson = json[QLatin1String("paced")].toObject();
    for (auto it = pacedJson.begin(); it != pacedJson.end(); ++it) {
        result.paced[it.key()] = spanFromJson(it.value().toObject());
    }
    const QJsonObject roomsJson = json[QLatin1String("rooms")].toObject();
    for (auto it = roomsJson.begin(); it != roomsJson.end(); ++it) {
        result.rooms[it.key()] = spanFromJson(it.value().toObject());
    }
    for (const QJsonValue& probe : json[QLatin1String("idle")].toArray()) {
        result.idle.push_back(probeFromJson(probe.toObject()));
    }
    const QJsonObject latency = json[QLatin1String("latency")].toObject();
    result.latency.documentP50 = latency[QLatin1String("documentP50")].toDouble();
    result.latency.documentP99 = latency[QLatin1String("documentP99")].toDouble();
    result.latency.screenP50 = latency[QLatin1String("screenP50")].toDouble();
    result.latency.screenP99 = latency[QLatin1String("screenP99")].toDouble();
    result.latency.lines = latency[QLatin1String("lines")].toInt();
    result.latency.missed = latency[QLatin1String("missed")].toInt();
    return result;
}

bool isX11Run(int argc, char** argv) {
    return flag(argc, argv, "x11");
}

bool isIdleProbe(int argc, char** argv) {
    // An empty value counts as well, since only the presence of "--idle-probe=" is asked for.
    return option(argc, argv, "idle-probe").has_value();
}

int x11Main(int argc, char** argv) {
    // The writer is forked first, while the process is one small thread.
    Pacer::start();
    // Declared before the application object, and so destroyed after it: the window library can
    // close its connection while the server still runs.
    XServer server;
    xServer() = &server;
    if (server.error().isEmpty()) {
        // Both variables must be set before QApplication is constructed, which picks its platform
        // there.
        qputenv("DISPLAY", server.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    } else {
        // The cases are skipped with the reason; the window library still wants a platform.
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        figures().skipped = server.error();
    }
    std::vector<char*> arguments = benchmarkArguments(argc, argv);
    // Leaves out the closing null pointer. QApplication keeps referring to `count` and the array,
    // so both must live as long as it does.
    int count = static_cast<int>(arguments.size()) - 1;
    QApplication app(count, arguments.data());
    // Takes out the cases that the BENCHMARK macros of the other files registered at start-up, so
    // that only the X cases run here.
    benchmark::ClearRegisteredBenchmarks();
    registerCases();
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Pacer::stop();
    // With the option this is the child of runX11Child, which reads the figures from the file.
    // Without it the run was started by hand and prints a table with the X figures alone.
    if (const auto out = option(argc, argv, "x11-figures")) {
        QFile file(*out);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(figures().toJson()).toJson()) < 0) {
            return 1;
        }
    } else {
        Summary only;
        only.x11 = figures();
        printTable(only);
    }
    // Cleared while the server still exists, so that the pointer never refers to a destroyed
    // object.
    xServer() = nullptr;
    return 0;
}

int idleProbeMain(int argc, char** argv) {
    // Only the program name is passed on, which keeps the probe's own option away from Qt.
    int count = 1;
    QApplication app(count, argv);
    IdleProbe probe = measureIdle();
    // Relies on isIdleProbe having been true; without the option there is no value to take.
    QFile file(*option(argc, argv, "idle-probe"));
    if (probe.seconds <= 0 || !file.open(QIODevice::WriteOnly)) {
        // The exit code is how the parent learns of a failure; runIdleProbe then returns nothing.
        return 1;
    }
    file.write(QJsonDocument(toJson(probe)).toJson());
    return 0;
}

X11Figures runX11Child(int argc, char** argv) {
    X11Figures result;
    QTemporaryFile out;
    if (!out.open()) {
        result.skipped = QStringLiteral("no file for the figures");
        return result;
    }
    // The caller's arguments are passed on, so a benchmark filter given to the whole run also
    // applies to the X cases.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    arguments << QStringLiteral("--x11") << QStringLiteral("--x11-figures=%1").arg(out.fileName());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // No time limit, as the length of the run depends on the paced seconds and the filter. If the
    // child fails, its figures are given up and the reason goes into `skipped`.
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        result.skipped = QStringLiteral("the X cases ended early");
        return result;
    }
    // A missing X server is not a failure of the child: it still writes the file, and the reason
    // arrives in `skipped` within the figures.
    return X11Figures::fromJson(QJsonDocument::fromJson(out.readAll()).object());
}

}  // namespace tavolin::bench
