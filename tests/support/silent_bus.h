#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace tavolin::testing {

// A D-Bus address whose socket takes connections and never answers them: a desktop secret
// store that hangs. Point DBUS_SESSION_BUS_ADDRESS at it before anything asks the bus.
class SilentBus {
public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    // Empty when the socket could not be made.
    QByteArray address() const { return address_; }

private:
    QTemporaryDir directory_;
    int socket_ = -1;
    QByteArray address_;
};

}  // namespace tavolin::testing
