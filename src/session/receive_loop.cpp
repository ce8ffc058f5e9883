/*
 * Moves waiting bytes from the line into the receive path, then tells any held status and calls
 * the finished hook. useLine() must come before any reading, since line_ starts null.
 */
#include "session/receive_loop.h"

#include <utility>

#include "serial/line.h"
#include "session/receive_path.h"

namespace tavolin {

ReceiveLoop::ReceiveLoop(ReceivePath& path, Hooks hooks) : path_(path), hooks_(std::move(hooks)) {}

bool ReceiveLoop::receive() {
    if (paused_) {
        return false;  // the data waits in the line until the pause ends
    }
    readWaiting();
    finish();
    return true;
}

void ReceiveLoop::readAll() {
    while (readWaiting()) {
    }
    finish();
}

bool ReceiveLoop::readWaiting() {
    const QByteArray received = line_->readAll();
    // Set before feed(), so that logged() answers for these bytes while the path handles them.
    logged_ = !line_->readWasEcho();
    if (logged_ && !received.isEmpty()) {
        hooks_.heard();
    }
    path_.feed(received, hooks_.sessionReady());
    logged_ = true;
    return !received.isEmpty();
}

void ReceiveLoop::finish() {
    tellStatus();
    hooks_.finished();
}

void ReceiveLoop::tellStatus() {
    if (heldStatus_) {
        hooks_.showStatus(*heldStatus_);
        heldStatus_.reset();
    }
}

}  // namespace tavolin
