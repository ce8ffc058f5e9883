/*
 * Carries a signal out of its handler into the Qt event loop through a pipe, so that the shutdown
 * work runs as ordinary code. The handler finds the pipe through one global descriptor, so one
 * object at a time can be served. Setup publishes that descriptor before installing the handlers,
 * and teardown goes the other way round.
 */
#include "app/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace tavolin {

namespace {

constexpr std::array<int, 3> EndingSignals = {SIGTERM, SIGHUP, SIGINT};

// A signal handler can reach nothing but what is visible to the whole program.
volatile std::sig_atomic_t signalPipe = -1;

void writeToPipe(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe, &number, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : EndingSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> beforeExit, QObject* parent)
    : QObject(parent), beforeExit_(std::move(beforeExit)) {
    // Without O_NONBLOCK, a full pipe would block the handler. If no pipe can be made, notifier_
    // stays null and the signals keep their earlier handling.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    signalPipe = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::signalArrived);
    setHandler(writeToPipe);
}

TerminationSignals::~TerminationSignals() {
    if (notifier_) {
        // The handlers go first, so that no signal writes to a closed descriptor.
        setHandler(SIG_DFL);
        signalPipe = -1;
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
}

void TerminationSignals::signalArrived() {
    unsigned char number = 0;
    if (::read(pipe_[0], &number, 1) != 1) {
        return;
    }
    // If beforeExit_ runs an event loop of its own, a further byte in the pipe must not start this
    // again.
    notifier_->setEnabled(false);
    setHandler(SIG_DFL);
    beforeExit_();
    // SIGTERM, number 15, gives exit status 143.
    QCoreApplication::exit(128 + number);
}

}  // namespace tavolin
