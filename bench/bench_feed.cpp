// Feeds the seeded stream through the receive path alone, in pieces of one size, so that
// callgrind can count the instructions a byte costs:
//
//   valgrind --tool=callgrind --toggle-collect='tavolin::ReceivePath::feed*'
//            build/bench/bench_feed 1 ready
//
// The count of the profile, divided by the bytes printed, is the cost of one byte.

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "bench_support.h"

int main(int argc, char** argv) {
    using namespace tavolin;
    QCoreApplication app(argc, argv);
    const qsizetype chunk = argc > 1 ? std::atol(argv[1]) : 64 * 1024;
    const bool ready = argc <= 2 || std::strcmp(argv[2], "ready") == 0;
    if (chunk < 1) {
        std::fprintf(stderr, "usage: bench_feed [chunk bytes] [ready|not-ready]\n");
        return 2;
    }
    const QByteArray& stream = bench::streamBytes();
    SharedState shared = initialSharedState();
    bench::CountingSink sink;
    ReceivePath path(shared, sink);
    bench::feedInChunks(path, stream, chunk, ready);
    std::printf("%lld bytes in %lld-byte chunks, session %s: %lld characters, %lld lines shown\n",
                static_cast<long long>(stream.size()), static_cast<long long>(chunk),
                ready ? "ready" : "not ready", static_cast<long long>(sink.characters),
                static_cast<long long>(sink.lines));
    return 0;
}
