// A real X server for the cases that count what drawing costs: Xvfb on a free display, the CPU
// of a process read from /proc, and the damage the server reports on a window.

#pragma once

#include <sys/types.h>

#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tavolin::bench {

// User and system CPU of a process (`pid` 0: this one), in seconds; -1 when it cannot be read.
double processCpuSeconds(pid_t pid = 0);
// The same for the calling thread alone.
double threadCpuSeconds();

// Xvfb on the first free display, ended with this object.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when the server runs; otherwise why it does not.
    const QString& error() const { return error_; }
    QString display() const { return QStringLiteral(":%1").arg(display_); }
    pid_t pid() const { return pid_; }

private:
    QString error_;
    int display_ = -1;
    pid_t pid_ = -1;
};

// Records, from a thread and a connection of its own, when the X server reports drawing on a
// window: every damaged rectangle with the CLOCK_MONOTONIC time it was reported.
class DamageWatch {
public:
    struct Damage {
        std::int64_t nanoseconds;
        QRect area;  // in the window's coordinates
    };

    DamageWatch(const QString& display, std::uint32_t window);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    const QString& error() const { return error_; }
    std::vector<Damage> taken();

private:
    void watch();

    QString error_;
    void* connection_ = nullptr;
    std::uint8_t firstEvent_ = 0;
    std::atomic<bool> stop_ = false;
    std::mutex lock_;
    std::vector<Damage> damages_;
    std::thread thread_;
};

}  // namespace tavolin::bench
