/*
 * A child process, forked by start(), waits on a socket for orders, writes the lines of each into
 * the descriptor that came with it, and answers with what it wrote. Orders are served one at a
 * time, so each successful send() is followed by one result(), which blocks until the answer is
 * there. The socket and the child's id are kept at file scope, which makes one writer per process.
 * Deadlines are counted from the start of an order, so a late line does not shift those after it.
 */
#include "pacer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "bench_support.h"

namespace tavolin::bench {

namespace {

int channel = -1;  // the parent's end of the socket pair
// Above zero while a writer may be used. start() sets it after the fork has worked and stop()
// resets it, so a failed start leaves running() false.
pid_t writer = -1;

// The fixed part of an answer, sent as raw memory ahead of the probe times. Both ends are the same
// program after a fork, so they agree on its layout.
struct ReplyHead {
    int ok = 0;
    int lines = 0;
    qint64 bytes = 0;
    int probes = 0;
};

// A short write goes on from where it stopped. The descriptor may be non-blocking, because a
// passed descriptor shares its file status flags with the caller's.
bool writeWhole(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The outcome of the poll is not looked at: after room, a timeout or a signal, the
            // next write decides how to go on.
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

// The time is absolute, so a wait broken by a signal resumes towards the same moment, and one
// already past returns at once. 2'500'000'000 becomes 2 s and 500'000'000 ns.
void sleepUntil(std::int64_t nanoseconds) {
    timespec at{static_cast<time_t>(nanoseconds / 1'000'000'000),
                static_cast<long>(nanoseconds % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

QByteArray escaped(const QByteArray& line, bool telnet) {
    return telnet ? telnetEscaped(line) : line;
}

// At 960 bytes per second, lines of 48 bytes fall due at 0.05 s, 0.10 s and so on. A failed write
// returns with `ok` still 0 and the counts reached so far.
ReplyHead paceStream(int fd, const PaceOrder& order) {
    ReplyHead reply;
    const std::vector<QByteArray>& body = streamBody();
    const std::int64_t start = monotonicNanoseconds();
    double due = 0;  // bytes sent so far, over the rate: when the next line's end is due
    for (std::size_t i = 0;; ++i) {
        // Escaped before it is measured, so that doubled bytes count towards the rate and the
        // total. The body starts again when it runs out.
        const QByteArray line = escaped(body[i % body.size()] + "\r\n", order.telnet);
        due += static_cast<double>(line.size()) / order.bytesPerSecond;
        // A line that would end after the span is not begun: with 50-byte lines at 960 bytes per
        // second for 1 s, the 19th is due at 0.99 s and the 20th, at 1.04 s, is left out.
        if (due > order.seconds) {
            break;
        }
        sleepUntil(start + static_cast<std::int64_t>(due * 1e9));
        if (!writeWhole(fd, line.constData(), static_cast<std::size_t>(line.size()))) {
            return reply;
        }
        ++reply.lines;
        reply.bytes += line.size();
    }
    reply.ok = 1;
    return reply;
}

QByteArray spacedLine(PaceOrder::Kind kind, int i) {
    switch (kind) {
        case PaceOrder::Kind::Probes:
            return "probe " + QByteArray::number(i) + "\r\n";
        case PaceOrder::Kind::RoomChanges:
            return i % 2 == 0 ? QByteArrayLiteral("[vyrt] #1201 Town Square\r\n")
                              : QByteArrayLiteral("[vyrt] #1202 The Old Mill\r\n");
        // SameRoom comes here; serve() gives Stream to paceStream().
        default:
            return QByteArrayLiteral("[vyrt] #1201 Town Square\r\n");
    }
}

ReplyHead paceSpaced(int fd, const PaceOrder& order, std::vector<std::int64_t>& written) {
    ReplyHead reply;
    const std::int64_t start = monotonicNanoseconds();
    for (int i = 0; i < order.count; ++i) {
        // The first line also waits a whole gap: with 5000 microseconds they go at 5, 10 and 15
        // ms. The cast comes first because the product outgrows an int: 200 lines of 20,000
        // microseconds make 4'000'000'000 ns.
        sleepUntil(start + static_cast<std::int64_t>(i + 1) * order.gapMicroseconds * 1000);
        const QByteArray line = spacedLine(order.kind, i);
        if (order.kind == PaceOrder::Kind::Probes) {
            // Taken before the write, since the reader may have the line before the write returns.
            written.push_back(monotonicNanoseconds());
        }
        if (!writeWhole(fd, line.constData(), static_cast<std::size_t>(line.size()))) {
            return reply;
        }
        ++reply.lines;
        reply.bytes += line.size();
    }
    reply.ok = 1;
    // Set on success alone, so a failed order reports no probe times.
    reply.probes = static_cast<int>(written.size());
    return reply;
}

// Receives an order and the descriptor it goes to; false once the parent is gone.
bool receiveOrder(int socket, PaceOrder& order, int& fd) {
    iovec part{&order, sizeof order};
    // Aligned because it is read as a cmsghdr; CMSG_SPACE leaves room for one descriptor with its
    // padding.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The socket keeps message boundaries, so one call takes one whole order. It gives 0 once the
    // parent has closed its end, which ends the loop in serve().
    if (::recvmsg(socket, &message, 0) != static_cast<ssize_t>(sizeof order)) {
        return false;
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS) {
        return false;
    }
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return true;
}

// Leaves by _exit, so the child never runs on into the benchmark's code, nor its exit handlers,
// nor flushes output buffers copied from the parent.
[[noreturn]] void serve(int socket) {
    // The stream is made before the first order, so that making it is not in any paced span.
    streamBody();
    PaceOrder order;
    int fd = -1;
    while (receiveOrder(socket, order, fd)) {
        // Stays empty for orders other than probes; the second part of the answer then has no
        // length.
        std::vector<std::int64_t> written;
        ReplyHead reply = order.kind == PaceOrder::Kind::Stream ? paceStream(fd, order)
                                                                : paceSpaced(fd, order, written);
        const QByteArray last = escaped(QByteArray(order.sentinel) + "\r\n", order.telnet);
        if (reply.ok && !writeWhole(fd, last.constData(), static_cast<std::size_t>(last.size()))) {
            reply.ok = 0;
        }
        ::close(fd);
        // Head and times go as one message, so that result() gets both with one call.
        iovec parts[2] = {{&reply, sizeof reply},
                          {written.data(), written.size() * sizeof(std::int64_t)}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        if (::sendmsg(socket, &message, 0) < 0) {
            break;
        }
    }
    ::_exit(0);
}

}  // namespace

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void Pacer::start() {
    int ends[2];
    // SOCK_SEQPACKET keeps each order and each answer whole. Close-on-exec keeps the ends out of
    // programs started later: a stray copy of the parent's end would stop the writer from seeing
    // it close.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return;
    }
    // Each side closes the end it does not use. A child holding ends[0] would keep its own channel
    // open and wait forever after stop().
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        serve(ends[1]);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return;
    }
    channel = ends[0];
    writer = child;
}

bool Pacer::running() {
    return writer > 0;
}

bool Pacer::send(int fd, const PaceOrder& order) {
    if (!running()) {
        return false;
    }
    // The writer closes its copy when done; the caller keeps its own.
    iovec part{const_cast<PaceOrder*>(&order), sizeof order};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    // CMSG_LEN leaves out the padding that CMSG_SPACE counts for the buffer.
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    // True means the order is queued, not that it has been carried out.
    return ::sendmsg(channel, &message, 0) == static_cast<ssize_t>(sizeof order);
}

PaceResult Pacer::result() {
    PaceResult result;
    ReplyHead reply;
    // Made large before the call because the number of times arrives in the same message; it is
    // cut to that number below.
    std::vector<std::int64_t> written(4096);
    iovec parts[2] = {{&reply, sizeof reply},
                      {written.data(), written.size() * sizeof(std::int64_t)}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    // An answer shorter than the head, or none because the writer has ended, gives the default
    // result with `ok` false.
    if (!running() || ::recvmsg(channel, &message, 0) < static_cast<ssize_t>(sizeof reply)) {
        return result;
    }
    result.ok = reply.ok != 0;
    result.lines = reply.lines;
    result.bytes = reply.bytes;
    written.resize(static_cast<std::size_t>(reply.probes));
    result.probeWritten = std::move(written);
    return result;
}

// Closing the channel is what ends the writer's wait, so it must come before waitpid. An order in
// progress is finished first. A second call does nothing.
void Pacer::stop() {
    if (!running()) {
        return;
    }
    ::close(channel);
    ::waitpid(writer, nullptr, 0);
    channel = -1;
    writer = -1;
}

}  // namespace tavolin::bench
