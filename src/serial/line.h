#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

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

// The line to the modem as the program uses it: a serial port, or the modem built into the
// program. The session reads and writes it the same way whichever stands behind it.
class Line : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens `device` with `settings`; on failure returns false and sets `error` to the reason.
    virtual bool open(const QString& device, const LineSettings& settings, QString* error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Transmits `bytes` unchanged; nothing is sent while the line is closed. No copy of them is
    // kept once they went out, but where the system could not take them at once.
    virtual void write(QByteArrayView bytes) = 0;
    // Everything received and not yet read.
    virtual QByteArray readAll() = 0;
    // Caps what the line holds for the program while it does not read; 0 means no cap.
    virtual void setReadBufferSize(qint64 size) = 0;

    // Whether a call is up. A line that cannot tell counts as having one while it is open.
    virtual bool hasCarrier() const = 0;
    // Whether a line written now goes on to the server; false while it would go to the
    // modem's commands instead, which echo it and owe no answer from the server.
    virtual bool reachesServer() = 0;
    // Whether what the last readAll() gave is the modem's echo of what the program wrote.
    virtual bool readWasEcho() const = 0;
    // Whether the server said that it echoes what it is sent (telnet's WILL ECHO) and has not
    // taken it back: it asks for a line that is not to be shown, such as a password at its
    // prompt. A serial line never tells it.
    virtual bool serverEchoes() const = 0;

    // Bytes written that have not gone out on the line yet.
    virtual qint64 bytesToWrite() const = 0;

    // Whether the line can ask the server to mark how far it has read: over the built-in
    // modem's telnet call only.
    virtual bool canMarkRoundTrip() const = 0;
    // Asks the server to mark what was written so far, if the line goes on to it now; false
    // when no mark was asked for.
    virtual bool markRoundTrip() = 0;

signals:
    // New bytes are waiting to be read.
    void received();
    // The open line failed (device gone, modem hung up hard); the line is closed now.
    void failed(const QString& reason);
    // The call came up or ended. Comes from the event loop, after the notice of what was
    // received before it.
    void carrierChanged(bool up);
    // Queued bytes went out, or were dropped with the line or the call: bytesToWrite() is
    // smaller than it was.
    void bytesWritten();
    // The server answered the oldest mark asked for. Comes from the event loop, after the
    // notice of what was received before the answer.
    void roundTripMarked();
};

}  // namespace tavolin
