// The telnet layer on any bytes from a server, split in two pieces where the first byte says:
// it never shows more text than came, answers no more than it was asked, and doubles every IAC
// of the text it sends.
#include <cstdint>
#include <cstdlib>

#include "modem/telnet_layer.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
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

    tavolin::TelnetLayer telnet;
    QByteArray text;
    QByteArray answers;
    if (telnet.fromNetwork(bytes.first(split), text, answers)) {
        telnet.fromNetwork(bytes.sliced(split), text, answers);
    }
    check(text.size() <= bytes.size());
    check(answers.size() <= bytes.size());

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
    return 0;
}
