#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <utility>

struct telnet_t;
union telnet_event_t;

namespace tavolin {

// The telnet protocol between the built-in modem and the server: the server's negotiation is
// answered and never reaches the program. Every option is refused and none offered, but the
// server's echo: a server that will echo (as it asks for a password it does not show) is told to
// do so, and one that will not any more is told not to, each answered once as RFC 1143 asks, so
// that the program knows when the line typed is not to be shown. IAC bytes are
// escaped both ways, and a sub-negotiation never holds more than a small buffer. Text never
// comes out longer than the bytes that went in. A server that starts compression although it
// was refused has its stream given up at once: nothing after the start is inflated or answered.
// Timing marks the program asks for are answered by the server in order; an answer is counted
// against the oldest mark still owed, one that no mark asked for is dropped, and neither is ever
// answered back.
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

    // Appends IAC DO TIMING-MARK to `wire`: the server answers it once it has read what came
    // before it.
    void askMark(QByteArray& wire);
    // The marks the server answered since the last call.
    int takeMarksAnswered() { return std::exchange(marksAnswered_, 0); }
    int marksOwed() const { return marksOwed_; }
    // Whether the server echoes what is sent to it: it said WILL ECHO, and not WONT ECHO since.
    bool serverEchoes() const { return serverEchoes_; }

private:
    static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void handle(const telnet_event_t& event);
    void answer(unsigned char command, unsigned char option);
    void markAnswered();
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
    int marksOwed_ = 0;
    int marksAnswered_ = 0;
    bool serverEchoes_ = false;
};

}  // namespace tavolin
