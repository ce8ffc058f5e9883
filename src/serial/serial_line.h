#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <memory>

class QSerialPort;

namespace tavolin {

// The five line settings as the port dialog's index codes.
struct LineSettings {
    int portIndex = 1;      // 0..3 = COM1..COM4
    int speedIndex = 3;     // 0..4 = 300, 1200, 2400, 9600, 19200
    int parityIndex = 0;    // 0 none, 1 even, 2 odd
    int dataBitsIndex = 2;  // 0..2 = 6, 7, 8 data bits
    int stopBitsIndex = 0;  // 0 one stop bit, 1 two
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The device COM1..COM4 stand for when the settings file names none.
QString defaultDevicePath(int portIndex);

// The serial line to the modem: the only class that touches the serial port.
class SerialLine : public QObject {
    Q_OBJECT
public:
    explicit SerialLine(QObject* parent = nullptr);
    ~SerialLine() override;

    // Opens `device` with `settings`; on failure returns false and sets `error` to the reason.
    bool open(const QString& device, const LineSettings& settings, QString* error);
    void close();
    bool isOpen() const;

    // Transmits `bytes` unchanged; nothing is sent while the line is closed.
    void write(QByteArrayView bytes);
    // Everything received and not yet read.
    QByteArray readAll();
    // Caps what the line holds for the program while it does not read; 0 means no cap.
    void setReadBufferSize(qint64 size);

signals:
    // New bytes are waiting to be read.
    void received();
    // The open line failed (device gone, modem hung up hard); the line is closed now.
    void failed(const QString& reason);

private:
    void onError();

    std::unique_ptr<QSerialPort> port_;
};

}  // namespace tavolin
