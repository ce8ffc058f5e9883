// The server's side of the paced cases, in a child process of its own: it writes the seeded
// stream at a set rate, or lone probe lines after pauses, into a descriptor it is handed, so that
// the benchmark's own process CPU is the program's alone.

#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace tavolin::bench {

struct PaceOrder {
    enum class Kind { Stream, Probes, RoomChanges, SameRoom };
    // Stream: lines of the seeded stream, each written whole when its last byte is due at
    // `bytesPerSecond`, for `seconds`. Otherwise `count` lines, one every `gapMicroseconds`:
    // "probe N"; room lines of two rooms in turn; or room lines of one room.
    Kind kind = Kind::Stream;
    double bytesPerSecond = 0;
    double seconds = 0;
    int count = 0;
    int gapMicroseconds = 0;
    bool telnet = false;     // every 255 byte doubled, as a telnet server sends it
    char sentinel[64] = {};  // the last line, after the others
};

struct PaceResult {
    bool ok = false;
    int lines = 0;  // written, the sentinel not counted
    qint64 bytes = 0;
    std::vector<std::int64_t> probeWritten;  // CLOCK_MONOTONIC nanoseconds of each probe's write
};

class Pacer {
public:
    // Forks the writer; call before any thread is started, while the process is small.
    static void start();
    // Whether the writer runs.
    static bool running();
    // Hands `fd` to the writer with the order and returns at once.
    static bool send(int fd, const PaceOrder& order);
    // Waits until the writer has done the order sent last.
    static PaceResult result();
    // Lets the writer end and reaps it.
    static void stop();
};

// CLOCK_MONOTONIC now, in nanoseconds; the same clock in every process.
std::int64_t monotonicNanoseconds();

}  // namespace tavolin::bench
