#pragma once

#include <memory>

#include "serial/line.h"

class QSerialPort;

namespace tavolin {

// The device COM1..COM4 stand for when the settings file names none.
QString defaultDevicePath(int portIndex);

// The serial line to the modem: the only class that touches the serial port.
class SerialLine : public Line {
    Q_OBJECT
public:
    explicit SerialLine(QObject* parent = nullptr);
    ~SerialLine() override;

    bool open(const QString& device, const LineSettings& settings, QString* error) override;
    void close() override;
    bool isOpen() const override;
    void write(QByteArrayView bytes) override;
    QByteArray readAll() override;
    void setReadBufferSize(qint64 size) override;

    // The call to the server.
    bool hasCarrier() const override;
    bool reachesServer() override;
    bool readWasEcho() const override;
    bool serverEchoes() const override { return false; }

    qint64 bytesToWrite() const override;

    // A serial line cannot reach past the modem to ask the server anything.
    bool canMarkRoundTrip() const override { return false; }
    bool markRoundTrip() override { return false; }

private:
    void onError();
    void onReadyRead();
    // Closes the port; a wait on its queue ends with it.
    void closePort();

    // Reads the device's carrier detect, where the device reports it, and tells of a change.
    void checkCarrier();
    bool carrierReadable_ = false;  // the device answers for its modem lines
    bool carrierSeen_ = false;      // it has shown the carrier detect raised since opening
    bool carrier_ = false;

    std::unique_ptr<QSerialPort> port_;
};

}  // namespace tavolin
