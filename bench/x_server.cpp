/*
 * Xvfb is started as a child and reports its display number through a pipe; CPU times are read
 * from /proc by process or thread. A damage watch then connects to that display by name and
 * gathers stamped rectangles on its own thread, until the caller takes them under a lock. Failures
 * are kept as text in error(), to be looked at after construction.
 */
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>

#include "pacer.h"

#ifdef TAVOLIN_BENCH_DAMAGE
#include <xcb/damage.h>
#include <xcb/xcb.h>
#endif

namespace tavolin::bench {

namespace {

double cpuSeconds(const QString& path) {
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold spaces; the fields after it start with the state (3rd).
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields are numbered from 1 in /proc and this list starts at the 3rd, so field 14, user time,
    // is at index 11, and field 15, system time, at 12.
    constexpr int userField = 14 - 3;
    constexpr int systemField = 15 - 3;
    if (fields.size() <= systemField) {
        return -1;
    }
    const double ticks =
        static_cast<double>(fields[userField].toLongLong() + fields[systemField].toLongLong());
    // The kernel counts in clock ticks: 250 ticks at 100 a second are 2.5 s.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

double processCpuSeconds(pid_t pid) {
    return cpuSeconds(pid == 0 ? QStringLiteral("/proc/self/stat")
                               : QStringLiteral("/proc/%1/stat").arg(pid));
}

// Must be called on the thread to be measured, as the path resolves to the caller.
double threadCpuSeconds() {
    return cpuSeconds(QStringLiteral("/proc/thread-self/stat"));
}

XServer::XServer() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed");
        return;
    }
    // Without close-on-exec, because the write end has to stay open in Xvfb.
    int ends[2];
    if (::pipe(ends) != 0) {
        error_ = QStringLiteral("no pipe for Xvfb");
        return;
    }
    // Both arguments are made before the fork, so that the child allocates nothing before exec: a
    // heap lock held by another thread would stay locked there.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray fd = QByteArray::number(ends[1]);
    // The death signal the child asks for follows the thread that forks, so that thread has to
    // outlive the server's use.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // A benchmark that dies leaves no server behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        // The server picks the first free display and writes its number on the descriptor.
        ::execl(path.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0",
                "1280x1024x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        error_ = QStringLiteral("Xvfb could not be started");
        return;
    }
    pid_ = child;
    QByteArray number;
    const std::int64_t deadline = monotonicNanoseconds() + 20'000'000'000;
    // The newline shows that the number is complete; without it "12" could be taken for 1. Polling
    // in steps of 100 ms keeps the 20 s deadline in force.
    while (!number.endsWith('\n') && monotonicNanoseconds() < deadline) {
        pollfd wait{ends[0], POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) {
            continue;
        }
        char byte = 0;
        // End of file means that Xvfb has ended. It is seen here because the parent closed its own
        // copy of the write end.
        if (::read(ends[0], &byte, 1) != 1) {
            break;
        }
        number += byte;
    }
    ::close(ends[0]);
    bool ok = false;
    // An empty text is no number either, so a timeout, a failed exec and an early end all lead to
    // the same error.
    display_ = number.trimmed().toInt(&ok);
    if (!ok) {
        error_ = QStringLiteral("Xvfb did not start");
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Keeps the destructor from signalling an id that is already reaped and may belong to
        // another process.
        pid_ = -1;
    }
}

XServer::~XServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

#ifdef TAVOLIN_BENCH_DAMAGE

DamageWatch::DamageWatch(const QString& display, std::uint32_t window) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // Stored before the check, since a connection in error must be disconnected as well.
    connection_ = connection;
    if (xcb_connection_has_error(connection)) {
        error_ = QStringLiteral("no connection to the X server");
        return;
    }
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_damage_id);
    if (!extension || !extension->present) {
        error_ = QStringLiteral("the X server has no DAMAGE extension");
        return;
    }
    firstEvent_ = extension->first_event;
    // DAMAGE wants the version agreed before its other requests. The reply is waited for and freed
    // unread.
    std::free(xcb_damage_query_version_reply(
        connection,
        xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    const xcb_damage_damage_t damage = xcb_generate_id(connection);
    // At this level each drawn rectangle is reported, without the damage having to be subtracted
    // between reports.
    xcb_damage_create(connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // Requests wait in a buffer; unflushed, the server might not start reporting.
    xcb_flush(connection);
    // Last, because the thread reads the connection and the event base set above.
    thread_ = std::thread([this] { watch(); });
}

// The thread uses the connection until it is joined, so disconnecting comes after. After a failed
// construction there is no thread to join.
DamageWatch::~DamageWatch() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
}

void DamageWatch::watch() {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!stop_) {
        ::poll(&wait, 1, 20);
        // Drained even when the poll timed out, as events may already lie in xcb's own queue,
        // where the descriptor does not show them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit marks an event sent by another client and is masked off. Extension
            // events are numbered from the base the server gave.
            if ((event->response_type & 0x7f) == firstEvent_ + XCB_DAMAGE_NOTIFY) {
                // Read before the lock, so that waiting for taken() does not make the drawing look
                // later.
                const std::int64_t now = monotonicNanoseconds();
                const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                const std::lock_guard<std::mutex> hold(lock_);
                damages_.push_back({now, QRect(notify->area.x, notify->area.y, notify->area.width,
                                               notify->area.height)});
            }
            std::free(event);
        }
        // The descriptor of a broken connection can stay ready, which would turn the loop into a
        // busy one.
        if (xcb_connection_has_error(connection)) {
            break;
        }
    }
}

#else

// The error is always set in this build, so callers can tell that an empty taken() means nothing
// was watched.
DamageWatch::DamageWatch(const QString&, std::uint32_t) {
    error_ = QStringLiteral("built without xcb-damage (Debian: libxcb-damage0-dev)");
}

DamageWatch::~DamageWatch() = default;

void DamageWatch::watch() {}

#endif

// Hands the list over and leaves an empty one, so each damage is returned once.
std::vector<DamageWatch::Damage> DamageWatch::taken() {
    const std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(damages_, {});
}

}  // namespace tavolin::bench
