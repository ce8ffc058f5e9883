#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct telnet_t;
union telnet_event_t;

namespace tavolin {

// The telnet protocol between the built-in modem and the server: the server's negotiation is
// answered (every option refused, none offered) and never reaches the program, IAC bytes are
// escaped both ways, and a sub-negotiation never holds more than a small buffer. Text never
// comes out longer than the bytes that went in. A server that starts compression although it
// was refused has its stream given up at once: nothing after the start is inflated or answered.
class TelnetLayer {
public:
    TelnetLayer();
    ~TelnetLayer();
    TelnetLayer(const TelnetLayer&) = delete;
    TelnetLayer& operator=(const TelnetLayer&) = delete;

    // Forgets everything about the last connection.
    void reset();

    // Takes bytes from the server: the text is appended to `text`, answers to the server's
    // negotiation to `answers`. Returns false once the stream can no longer be read; from then
    // on nothing more is taken until the next reset.
    bool fromNetwork(QByteArrayView bytes, QByteArray& text, QByteArray& answers);

    // Appends `text` to `wire` as it goes to the server, every IAC doubled.
    void toNetwork(QByteArrayView text, QByteArray& wire);

private:
    static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void handle(const telnet_event_t& event);
    // Where the piece of `bytes` from `begin` ends: right after the next IAC SE, or at the end.
    qsizetype endOfPiece(QByteArrayView bytes, qsizetype begin) const;

    telnet_t* telnet_ = nullptr;
    QByteArray* text_ = nullptr;
    QByteArray* sent_ = nullptr;
    // An over-long sub-negotiation: its remaining bytes are dropped until it ends.
    bool skippingSubnegotiation_ = false;
    // The last byte taken was an IAC: an SE first in the next bytes may end a sub-negotiation.
    bool lastWasIac_ = false;
    bool broken_ = false;
};

}  // namespace tavolin
