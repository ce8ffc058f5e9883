// What every benchmark case shares: the seeded stream, the real main window on a pseudo-terminal
// or on the built-in modem, and the figures gathered for the closing table.

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "bench_x11.h"
#include "pseudo_terminal.h"
#include "receive_recorder.h"
#include "session/form1.h"
#include "session/receive_path.h"
#include "session_directory.h"
#include "working_settings.h"

namespace tavolin::bench {

constexpr int StreamLines = 200'000;
constexpr int WaitMilliseconds = 120'000;

// What the stream's colour sequences do, as TAVOLIN_BENCH_TEXT says: "coloured" (the default)
// keeps them and the window shows the colours, "colours-off" keeps them with View > Colours off,
// "plain" leaves them out of the stream.
enum class BenchText { Coloured, ColoursOff, Plain };
BenchText benchText();

// Every line of the seeded stream but the last, which each run makes its own sentinel: server-like
// text with tabs, colour codes, high bytes, the server's marker lines and room lines.
const std::vector<QByteArray>& streamBody();
// The body with each line ended by CR LF (12.6 MB).
const QByteArray& streamBytes();
// Whether a ready session shows the line: all but the marker and room lines.
bool shownWhenReady(const QByteArray& line);

// A sentinel line no generated line can contain.
QString sentinel(int run);

// Sends everything into the line from a writer thread, waiting while the line is full; returns
// false once `stop` is set or the line fails.
bool writeAll(int fd, QByteArrayView bytes, const std::atomic<bool>& stop);

// Whether `line` is the last completed row of the model and of the output box.
bool shown(const Form1& window, const QString& line);
// Runs the event loop until `line` is shown; polls instead of hooking in, so the program's own
// refresh timer decides when the box catches up. `poll` runs at every check.
bool waitUntilShown(const Form1& window, const QString& line,
                    const std::function<void()>& poll = {});
// Runs the event loop until the output model's last completed row is `text`.
bool waitForRow(const Form1& window, const QString& text);

// The real main window in a fresh working directory, its COM 2 line open on a pseudo-terminal
// and the session initialised.
struct ReadyWindow {
    ReadyWindow();

    testing::PseudoTerminal line;
    testing::SessionDirectory directory;
    Form1 window{testing::workingSettings()};
    const char* error = nullptr;  // why the window is not ready
};

// What a flood into a ready window cost the window's thread.
struct Flood {
    bool shown = false;         // the last line came into the box
    double longestStallMs = 0;  // the latest a 10 ms timer on the window's thread fired
    double seconds = 0;         // from the first byte written to the last line shown
};
// Writes `bytes` and then the line `last` into the window's line from a writer thread, as fast
// as the line takes them, while a timer on the window's thread fires every 10 ms: it fires late
// by as long as the thread was held elsewhere.
Flood floodWindow(ReadyWindow& ready, const QByteArray& bytes, const QString& last);

// Opens "tvlog001.txt" in the working directory the way a player does: the log button, then
// "&OK" in the dialog.
bool startLog(Form1& window);
// Whether the log's last line is `line`.
bool loggedLast(const QString& line);

// A TCP server on 127.0.0.1 for the built-in modem to call; the benchmark writes to the accepted
// connection from its writer thread.
class StreamServer {
public:
    StreamServer();
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;
    quint16 port() const { return port_; }
    // Takes the call that is waiting; the system completed it while the program connected.
    bool accept();
    int client() const { return client_; }

private:
    int listener_ = -1;
    int client_ = -1;
    quint16 port_ = 0;
};

// The real main window with COM 2 as the built-in modem, on line with a local server and the
// session initialised.
struct ModemWindow {
    explicit ModemWindow(bool telnet);

    testing::SessionDirectory directory;
    StreamServer server;
    Form1 window{testing::workingSettings()};
    const char* error = nullptr;
};

// The stream as a telnet server sends it: every 255 byte doubled.
QByteArray telnetEscaped(const QByteArray& stream);

// Takes what the receive path hands on and only counts it, so that the path's own cost shows.
inline testing::ReceiveRecorder countingSink() {
    return testing::ReceiveRecorder(testing::ReceiveRecorder::Keep::CountsOnly);
}

// Feeds `bytes` into `path` in pieces of `chunk` bytes, each piece as one received-data event.
void feedInChunks(ReceivePath& path, QByteArrayView bytes, qsizetype chunk, bool ready);

// The program's resident memory now, in MiB.
double residentMiB();

// Rates over every iteration and repetition.
struct Totals {
    double count = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? count / seconds : 0; }
};

struct Latency {
    double p50 = 0;  // milliseconds
    double p99 = 0;
};

// Wake-ups of the program over a quiet spell.
struct Idle {
    double seconds = 0;
    long windowThreadSwitches = 0;  // the window's thread gave up the processor and woke again
    long programSwitches = 0;       // the same over every thread of the program
    long ticks = 0;                 // timer events of the one-second tick
    std::map<QString, long> otherTimers;  // timer events of anything else, by receiver
};

// Every figure of one run, for the closing table.
struct Summary {
    Totals pseudoTerminal;
    Totals pseudoTerminalLogging;
    Totals modemPlain;
    Totals modemTelnet;
    Totals bareWidget;
    // Bytes per second through the receive path alone, by chunk size; ready and not ready.
    std::map<int, Totals> chunksReady;
    std::map<int, Totals> chunksNotReady;
    Latency quietLine;
    Latency steadyLines;
    double longestStall = -1;  // milliseconds, log off
    double longestStallLogging = -1;
    int stallBurstMegabytes = 0;
    // RSS in MiB after a few and after many shown lines, log off and on.
    double fewLinesMiB = 0, manyLinesMiB = 0, fewLinesLoggingMiB = 0, manyLinesLoggingMiB = 0;
    long long fewLines = 0, manyLines = 0;
    Idle idle;
    X11Figures x11;  // the cases under a real X server, from their own process
};
Summary& summary();

}  // namespace tavolin::bench
