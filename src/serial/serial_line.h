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

    // -- Write queue --
    qint64 bytesToWrite() const override;

private:
    void onError();
    // -- Write queue --
    // Closes the port; a wait on its queue ends with it.
    void closePort();

    std::unique_ptr<QSerialPort> port_;
};

}  // namespace tavolin
