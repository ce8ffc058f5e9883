// The telnet layer on any bytes from a server, split in two pieces where the first byte says:
// it never shows more text than came, answers no more than it was asked (compression, which it
// refuses, never inflates anything), takes nothing more once it gave the stream up, and doubles
// every IAC of the text it sends. Timing marks asked before the bytes (as many as the first byte
// says) are never counted answered more often than asked, and change neither the text nor the
// answers: a layer that asked none gives the same, and counts no answer. The same bytes repeated
// inside one sub-negotiation to well past the library's buffer never make it hold more than that
// buffer beyond the text it hands on. Of its answers about the server's echo, DO and DONT
// alternate, DO first, and it says the server echoes exactly when the last one was DO.
#include <sanitizer/allocator_interface.h>

#include <cstdint>

#include "fuzz_check.h"
#include "modem/telnet_layer.h"

namespace {

// The heap the layer holds while a long sub-negotiation arrives, beyond the text and answers
// it handed on, checked after every piece.
void checkSubnegotiationIsBounded(std::uint8_t option, QByteArrayView bytes) {
    constexpr qsizetype Length = 48 * 1024;
    constexpr qsizetype Piece = 4096;
    constexpr std::size_t Allowance = 32 * 1024;
    QByteArray stream("\xff\xfa");
    stream += static_cast<char>(option);
    const QByteArray payload = bytes.isEmpty() ? QByteArray("x") : bytes.toByteArray();
    stream += payload.repeated(Length / payload.size() + 1);

    tavolin::TelnetLayer telnet;
    QByteArray text;
    QByteArray answers;
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    for (qsizetype at = 0; at < stream.size(); at += Piece) {
        if (!telnet.fromNetwork(
                QByteArrayView(stream).sliced(at, std::min(Piece, stream.size() - at)), text,
                answers)) {
            break;
        }
        const std::size_t handedOn = static_cast<std::size_t>(text.capacity() + answers.capacity());
        check(__sanitizer_get_current_allocated_bytes() <= before + handedOn + Allowance);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1,
                               static_cast<qsizetype>(size - 1));
    const qsizetype split = data[0] % (bytes.size() + 1);

    const int marksAsked = data[0] % 4;
    tavolin::TelnetLayer telnet;
    QByteArray marks;
    for (int i = 0; i < marksAsked; ++i) {
        telnet.askMark(marks);
    }
    check(marks == QByteArray("\xff\xfd\x06").repeated(marksAsked));
    QByteArray text;
    QByteArray answers;
    int marksAnswered = 0;
    if (telnet.fromNetwork(bytes.first(split), text, answers)) {
        marksAnswered += telnet.takeMarksAnswered();
        telnet.fromNetwork(bytes.sliced(split), text, answers);
    } else {
        marksAnswered += telnet.takeMarksAnswered();
        const QByteArray textBefore = text;
        const QByteArray answersBefore = answers;
        check(!telnet.fromNetwork(bytes.sliced(split), text, answers));
        check(text == textBefore && answers == answersBefore);
    }
    marksAnswered += telnet.takeMarksAnswered();
    check(text.size() <= bytes.size());
    check(answers.size() <= bytes.size());
    check(marksAnswered >= 0 && marksAnswered <= marksAsked);
    check(telnet.marksOwed() == marksAsked - marksAnswered);

    tavolin::TelnetLayer unasked;
    QByteArray unaskedText;
    QByteArray unaskedAnswers;
    if (unasked.fromNetwork(bytes.first(split), unaskedText, unaskedAnswers)) {
        unasked.fromNetwork(bytes.sliced(split), unaskedText, unaskedAnswers);
    }
    check(unaskedText == text && unaskedAnswers == answers);
    check(unasked.takeMarksAnswered() == 0);
    check(unasked.serverEchoes() == telnet.serverEchoes());

    // Every answer is three bytes: IAC, the verb and the option.
    check(answers.size() % 3 == 0);
    bool echoTaken = false;
    for (qsizetype at = 0; at + 3 <= answers.size(); at += 3) {
        check(answers[at] == '\xff');
        if (answers[at + 2] != '\x01' || (answers[at + 1] != '\xfd' && answers[at + 1] != '\xfe')) {
            continue;
        }
        check((answers[at + 1] == '\xfd') != echoTaken);
        echoTaken = !echoTaken;
    }
    check(telnet.serverEchoes() == echoTaken);

    tavolin::TelnetLayer fresh;
    QByteArray wire;
    fresh.toNetwork(bytes, wire);
    QByteArray expected;
    for (char c : bytes) {
        expected += c;
        if (c == '\xff') {
            expected += c;
        }
    }
    check(wire == expected);

    // One input in eight: the long stream costs time.
    if (data[0] % 8 == 0) {
        checkSubnegotiationIsBounded(data[0], bytes.first(std::min<qsizetype>(bytes.size(), 64)));
    }
    return 0;
}
