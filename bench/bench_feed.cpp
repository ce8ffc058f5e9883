// Feeds the seeded stream in pieces of one size, so that callgrind can count the instructions a
// byte costs. The receive path alone:
//
//   valgrind --tool=callgrind --toggle-collect='tavolin::ReceivePath::feed*'
//            build/bench/bench_feed 1 ready
//
// or the real main window's receive handler (receive path, output model, lag label, room
// picture and, with "log", the session log), fed through its pseudo-terminal:
//
//   valgrind --tool=callgrind --toggle-collect='tavolin::Form1::ReceiveText*'
//            build/bench/bench_feed 4096 window log
//
// The count of the profile, divided by the bytes printed, is the cost of one byte.

#include <poll.h>
#include <sys/ioctl.h>

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "bench_support.h"

namespace {

using namespace tavolin;

// Writes each piece into the window's line and lets the window take it before the next one, so
// that every received-data event brings one piece.
bool feedWindow(const QByteArray& stream, qsizetype chunk, bool logging) {
    bench::ReadyWindow ready;
    if (ready.error || (logging && !bench::startLog(ready.window))) {
        std::fprintf(stderr, "%s\n", ready.error ? ready.error : "the log did not open");
        return false;
    }
    const int device = ready.line.deviceDescriptor();
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        const QByteArrayView piece(stream.constData() + at, std::min(chunk, stream.size() - at));
        std::atomic<bool> stop = false;
        bench::writeAll(ready.line.peerDescriptor(), piece, stop);
        pollfd arrived{device, POLLIN, 0};
        ::poll(&arrived, 1, 1000);
        for (int waiting = 1; waiting > 0;) {
            QCoreApplication::processEvents();
            ::ioctl(device, FIONREAD, &waiting);
        }
    }
    const QString last = bench::sentinel(1);
    std::atomic<bool> stop = false;
    bench::writeAll(ready.line.peerDescriptor(), QByteArray(last.toLatin1() + "\r\n"), stop);
    return bench::waitUntilShown(ready.window, last);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QApplication app(argc, argv);
    const qsizetype chunk = argc > 1 ? std::atol(argv[1]) : 64 * 1024;
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray("ready");
    const bool logging = argc > 3 && std::strcmp(argv[3], "log") == 0;
    if (chunk < 1 || (mode != "ready" && mode != "not-ready" && mode != "window")) {
        std::fprintf(stderr, "usage: bench_feed [chunk bytes] [ready|not-ready|window [log]]\n");
        return 2;
    }
    const QByteArray& stream = bench::streamBytes();
    if (mode == "window") {
        if (!feedWindow(stream, chunk, logging)) {
            return 1;
        }
        std::printf("%lld bytes in %lld-byte chunks through the window, log %s\n",
                    static_cast<long long>(stream.size()), static_cast<long long>(chunk),
                    logging ? "on" : "off");
        return 0;
    }
    const bool ready = mode == "ready";
    LagMeter lag;
    testing::ReceiveRecorder sink = bench::countingSink();
    ReceivePath path(lag, sink);
    path.setColours(bench::benchText() != bench::BenchText::ColoursOff);
    bench::feedInChunks(path, stream, chunk, ready);
    std::printf("%lld bytes in %lld-byte chunks, session %s: %lld characters, %lld lines shown\n",
                static_cast<long long>(stream.size()), static_cast<long long>(chunk),
                ready ? "ready" : "not ready", static_cast<long long>(sink.characters),
                static_cast<long long>(sink.lines));
    return 0;
}
