/*
 * Binds a listening Unix socket inside a temporary directory and publishes its D-Bus address only
 * once bind and listen have both succeeded.
 */
#include "silent_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>

namespace tavolin::testing {

SilentBus::SilentBus() {
    const QByteArray path = QFile::encodeName(directory_.filePath(QStringLiteral("bus")));
    sockaddr_un address{};
    // The path needs a closing zero byte, which the zeroed struct supplies: with the 108 bytes of
    // sun_path on Linux, 107 still fit and 108 are refused.
    if (!directory_.isValid() || path.size() >= qsizetype(sizeof address.sun_path)) {
        return;
    }
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Listening without ever accepting: a connection waits for its greeting forever.
    if (socket_ >= 0 &&
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(socket_, 16) == 0) {
        address_ = "unix:path=" + path;
    }
}

SilentBus::~SilentBus() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

}  // namespace tavolin::testing
