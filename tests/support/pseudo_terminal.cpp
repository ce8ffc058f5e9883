/*
 * Drives the peer end of a pseudo-terminal from the same thread as the program under test. The
 * peer is non-blocking, and the waiting methods alternate short polls with event processing, so
 * the program can read and write between attempts.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cerrno>

namespace tavolin::testing {

PseudoTerminal::PseudoTerminal() {
    char name[256] = {};
    if (openpty(&peer_, &device_, name, nullptr, nullptr) != 0) {
        // With both descriptors at -1, isValid() is false and the read and write loops end at
        // once.
        peer_ = device_ = -1;
        return;
    }
    // Without raw mode the terminal layer would echo input, translate line ends and hold bytes
    // back until a line is complete.
    termios raw{};
    tcgetattr(device_, &raw);
    cfmakeraw(&raw);
    tcsetattr(device_, TCSANOW, &raw);
    fcntl(peer_, F_SETFL, fcntl(peer_, F_GETFL) | O_NONBLOCK);
    devicePath_ = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal() {
    hangUp();
    if (device_ >= 0) {
        ::close(device_);
    }
}

void PseudoTerminal::write(const QByteArray& bytes) {
    qsizetype done = 0;
    // peer_ is tested again each round because events handled below may call hangUp().
    while (done < bytes.size() && peer_ >= 0) {
        const ssize_t n =
            ::write(peer_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            // A write may be partial: if 4096 of 10000 bytes go out, the next round starts at
            // offset 4096.
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd wait{peer_, POLLOUT, 0};
            ::poll(&wait, 1, 5);
        } else {
            return;
        }
    }
}

QByteArray PseudoTerminal::readAvailable() {
    QByteArray all;
    char buffer[65536];
    while (peer_ >= 0) {
        const ssize_t n = ::read(peer_, buffer, sizeof buffer);
        // Covers an empty line (EAGAIN) as well as end of file and errors.
        if (n <= 0) {
            break;
        }
        all.append(buffer, n);
    }
    return all;
}

QByteArray PseudoTerminal::readAtLeast(qsizetype count, int timeoutMs) {
    QByteArray all = readAvailable();
    QDeadlineTimer deadline(timeoutMs);
    while (all.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd wait{peer_, POLLIN, 0};
        ::poll(&wait, 1, 10);
        all += readAvailable();
    }
    return all;
}

void PseudoTerminal::waitUntilTaken(int timeoutMs) {
    // Written bytes reach the device end a moment later, so an empty queue only counts once
    // the bytes have been seen there or that moment has surely passed.
    QElapsedTimer elapsed;
    elapsed.start();
    bool seen = false;
    while (elapsed.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        int waiting = 0;
        ::ioctl(device_, FIONREAD, &waiting);
        seen = seen || waiting > 0;
        // An empty queue at 3 ms with nothing seen yet keeps waiting; once bytes were seen, or
        // from 20 ms on, it ends the wait.
        if (waiting == 0 && (seen || elapsed.elapsed() >= 20)) {
            break;
        }
        ::usleep(1000);
    }
    QCoreApplication::processEvents();
}

void PseudoTerminal::hangUp() {
    if (peer_ >= 0) {
        ::close(peer_);
        // Makes a second call harmless, such as the destructor's after a test's own.
        peer_ = -1;
    }
}

}  // namespace tavolin::testing
