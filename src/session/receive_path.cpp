#include "session/receive_path.h"

namespace tavolin {

void ReceivePath::feed(QByteArrayView bytes, bool sessionReady) {
    if (!bytes.isEmpty()) {
        receivedThisSecond_ = true;
    }
    decoder_.feed(bytes, sessionReady);
}

void ReceivePath::secondPassed(bool sessionReady) {
    if (sessionReady) {
        tags_.secondPassed(receivedThisSecond_);
    } else if (!receivedThisSecond_) {
        // A row held back with nothing after it for a whole second is a prompt, not the start of
        // a line still arriving.
        decoder_.showHeldStart();
    }
    receivedThisSecond_ = false;
}

}  // namespace tavolin
