#pragma once

#include <QByteArray>
#include <QString>

namespace tavolin::testing {

// A pseudo-terminal pair: the program opens the device end as its serial line, the test plays
// the modem or server on the other end.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isValid() const { return peer_ >= 0; }
    // The device path the program opens.
    QString devicePath() const { return devicePath_; }

    // Sends bytes to the program, waiting while the line is full.
    void write(const QByteArray& bytes);
    // Whatever the program has written so far, without waiting.
    QByteArray readAvailable();
    // Reads (running the event loop meanwhile) until `count` bytes came or `timeoutMs` passed.
    QByteArray readAtLeast(qsizetype count, int timeoutMs = 5000);
    // Runs the event loop until the program has taken everything written to it off the line.
    void waitUntilTaken(int timeoutMs = 5000);
    // Closes the peer end, as a modem that hangs up hard.
    void hangUp();
    int peerDescriptor() const { return peer_; }
    // The program's end, as the test keeps it open: its line settings can be read from it.
    int deviceDescriptor() const { return device_; }

private:
    int peer_ = -1;
    int device_ = -1;  // kept open so that the device end never reports hang-up on its own
    QString devicePath_;
};

}  // namespace tavolin::testing
