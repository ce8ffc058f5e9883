#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tavolin {

// Ends the program cleanly on SIGTERM, SIGHUP and SIGINT, as File > Exit does. The signal
// handler only writes the signal's number into a pipe; the event loop reads it, runs
// `beforeExit` and ends the program with 128 + the signal's number. A second signal while that
// runs ends the program at once.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> beforeExit, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void signalArrived();

    std::function<void()> beforeExit_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tavolin
