#include "serial/serial_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QSerialPort>
#include <algorithm>
#include <array>

#include "serial/line_speeds.h"

namespace tavolin {

namespace {

constexpr std::array<QSerialPort::Parity, 3> Parities = {
    QSerialPort::NoParity, QSerialPort::EvenParity, QSerialPort::OddParity};
constexpr std::array<QSerialPort::DataBits, 3> DataBits = {QSerialPort::Data6, QSerialPort::Data7,
                                                           QSerialPort::Data8};
constexpr std::array<QSerialPort::StopBits, 2> StopBits = {QSerialPort::OneStop,
                                                           QSerialPort::TwoStop};

template <typename Table>
auto pick(const Table& table, int index) {
    return table[static_cast<std::size_t>(std::clamp(index, 0, int(table.size()) - 1))];
}

}  // namespace

QString defaultDevicePath(int portIndex) {
    return QStringLiteral("/dev/ttyS%1").arg(portIndex);
}

SerialLine::SerialLine(QObject* parent) : Line(parent), port_(std::make_unique<QSerialPort>()) {
    connect(port_.get(), &QSerialPort::readyRead, this, &SerialLine::onReadyRead);
    connect(port_.get(), &QSerialPort::errorOccurred, this, &SerialLine::onError);
    connect(port_.get(), &QSerialPort::bytesWritten, this, &SerialLine::bytesWritten);
}

SerialLine::~SerialLine() = default;

bool SerialLine::open(const QString& device, const LineSettings& settings, QString* error) {
    port_->setPortName(device);
    port_->setBaudRate(lineSpeed(settings.speedIndex));
    port_->setParity(pick(Parities, settings.parityIndex));
    port_->setDataBits(pick(DataBits, settings.dataBitsIndex));
    port_->setStopBits(pick(StopBits, settings.stopBitsIndex));
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        if (error) {
            *error = port_->errorString();
        }
        port_->clearError();
        return false;
    }
    // A Hayes modem answers only while DTR is raised. Lines without modem control (a
    // pseudo-terminal) refuse these; that is no reason to give up the line.
    port_->setDataTerminalReady(true);
    port_->setRequestToSend(true);
    port_->clearError();
    carrierReadable_ = true;
    carrierSeen_ = false;
    carrier_ = false;
    checkCarrier();
    return true;
}

void SerialLine::close() {
    if (port_->isOpen()) {
        closePort();
    }
}

bool SerialLine::isOpen() const {
    return port_->isOpen();
}

void SerialLine::write(QByteArrayView bytes) {
    if (!port_->isOpen() || bytes.isEmpty()) {
        return;
    }
    // Straight to the device while nothing waits before them: the port's own queue keeps its
    // block for the next write, and with it a copy of a password. It takes only what the device
    // cannot take now.
    qsizetype written = 0;
    if (port_->bytesToWrite() == 0) {
        const ssize_t taken = ::write(static_cast<int>(port_->handle()), bytes.data(),
                                      static_cast<std::size_t>(bytes.size()));
        written = std::max<qsizetype>(0, taken);
    }
    if (written < bytes.size()) {
        port_->write(bytes.data() + written, bytes.size() - written);
    }
}

QByteArray SerialLine::readAll() {
    return port_->isOpen() ? port_->readAll() : QByteArray();
}

void SerialLine::setReadBufferSize(qint64 size) {
    port_->setReadBufferSize(size);
}

void SerialLine::onReadyRead() {
    emit received();
    // A modem that loses the call says so ("NO CARRIER") as it drops the carrier detect.
    checkCarrier();
}

void SerialLine::onError() {
    const QSerialPort::SerialPortError error = port_->error();
    if (error == QSerialPort::NoError || !port_->isOpen()) {
        return;
    }
    // A read on a line whose far end is gone leaves the system's text of some earlier call,
    // such as "Resource temporarily unavailable".
    const bool farEndGone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (farEndGone || error == QSerialPort::PermissionError ||
        error == QSerialPort::DeviceNotFoundError || error == QSerialPort::WriteError) {
        const QString reason = farEndGone
                                   ? QStringLiteral(
                                         "The line was closed by the other end (or its device was "
                                         "removed).")
                                   : port_->errorString();
        port_->clearError();
        closePort();
        emit failed(reason);
        return;
    }
    port_->clearError();
}

// ---- The call to the server ----

bool SerialLine::hasCarrier() const {
    // A device that never showed its carrier detect raised (a pseudo-terminal, a cable without
    // the wire) cannot tell: the call counts as up while the port is open.
    return port_->isOpen() && (!carrierSeen_ || carrier_);
}

bool SerialLine::reachesServer() {
    checkCarrier();
    return hasCarrier();
}

bool SerialLine::readWasEcho() const {
    return false;
}

void SerialLine::checkCarrier() {
    if (!port_->isOpen() || !carrierReadable_) {
        return;
    }
    int lines = 0;
    if (::ioctl(static_cast<int>(port_->handle()), TIOCMGET, &lines) != 0) {
        carrierReadable_ = false;
        return;
    }
    const bool up = (lines & TIOCM_CAR) != 0;
    if (!carrierSeen_) {
        // Until it is first raised, the call counted as up already.
        carrierSeen_ = up;
        carrier_ = up;
        return;
    }
    if (up == carrier_) {
        return;
    }
    carrier_ = up;
    // Told from the event loop, never from inside a write.
    QMetaObject::invokeMethod(
        this,
        [this, up] {
            if (port_->isOpen()) {
                emit carrierChanged(up);
            }
        },
        Qt::QueuedConnection);
}

// ---- Write queue ----

qint64 SerialLine::bytesToWrite() const {
    return port_->isOpen() ? port_->bytesToWrite() : 0;
}

void SerialLine::closePort() {
    const bool queued = port_->bytesToWrite() > 0;
    port_->close();
    if (queued) {
        emit bytesWritten();
    }
}

}  // namespace tavolin
