/*
 * Turns port indexes and device names into captions and problem texts. describePorts() picks a
 * device for each index and hands it to describePort(), which checks the path in the file system
 * unless the built-in modem is named. The problem is a snapshot: a device may come or go
 * afterwards.
 */
#include "serial/port_descriptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>

#include "serial/serial_line.h"

namespace tavolin {

namespace {

constexpr int PortCount = 4;

// Why `device` cannot be opened as a serial line, judged without opening it: opening a serial
// device may change its control lines.
QString deviceProblem(const QString& device) {
    const QByteArray path = QFile::encodeName(device);
    struct stat status {};
    // stat() follows links, so a link to a serial device is judged by its target.
    if (device.isEmpty() || ::stat(path.constData(), &status) != 0) {
        return QStringLiteral("not found");
    }
    if (!S_ISCHR(status.st_mode)) {
        return QStringLiteral("not a device");
    }
    if (::access(path.constData(), R_OK | W_OK) != 0) {
        return QStringLiteral("no access");
    }
    return {};
}

}  // namespace

bool isBuiltInModem(const QString& device) {
    return device.compare(QLatin1String(BuiltInModemDevice), Qt::CaseInsensitive) == 0;
}

PortDescription describePort(int portIndex, const QString& device) {
    const QString port = QStringLiteral("COM %1: ").arg(portIndex + 1);
    if (isBuiltInModem(device)) {
        return {port + QStringLiteral("built-in modem"), {}};
    }
    return {port + device, deviceProblem(device)};
}

QList<PortDescription> describePorts(const QMap<int, QString>& devices) {
    QList<PortDescription> ports;
    for (int i = 0; i < PortCount; ++i) {
        // The default fills in only for an index missing from the map; an empty entry is kept and
        // reads "not found".
        ports << describePort(i, devices.value(i, defaultDevicePath(i)));
    }
    return ports;
}

}  // namespace tavolin
