#pragma once

#include <QMap>
#include <QString>

namespace tavolin {

// The "[Ports]" value that makes a port the modem built into the program.
inline constexpr auto BuiltInModemDevice = "modem";

bool isBuiltInModem(const QString& device);

// What a port of the port dialog opens, as the player reads it.
struct PortDescription {
    // "COM 2: built-in modem", "COM 1: /dev/ttyUSB0"
    QString caption;
    // Why the device cannot be opened, seen before OK: "not found", "no access", "not a
    // device"; empty when it looks usable.
    QString problem;
};

// Describes port `portIndex` (0..3), which opens `device`: a path or the built-in modem.
PortDescription describePort(int portIndex, const QString& device);

// The four ports as the settings' "[Ports]" devices (by index) and the default devices make
// them.
QList<PortDescription> describePorts(const QMap<int, QString>& devices);

}  // namespace tavolin
