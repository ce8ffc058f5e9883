#include "session/line_encoding.h"

#include <array>

namespace tavolin {

namespace {

// The characters of bytes 0x80..0x9F. The five bytes that the character set leaves unassigned
// stand for the control characters of the same number, as browsers read them.
constexpr std::array<char16_t, 32> HighControls = {
    u'\u20ac', u'\u0081', u'\u201a', u'\u0192', u'\u201e', u'\u2026', u'\u2020', u'\u2021',
    u'\u02c6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008d', u'\u017d', u'\u008f',
    u'\u0090', u'\u2018', u'\u2019', u'\u201c', u'\u201d', u'\u2022', u'\u2013', u'\u2014',
    u'\u02dc', u'\u2122', u'\u0161', u'\u203a', u'\u0153', u'\u009d', u'\u017e', u'\u0178'};

char toByte(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xa0 && unit <= 0xff)) {
        return static_cast<char>(unit);
    }
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == unit) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

}  // namespace

QByteArray toLineBytes(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character outside the basic plane is one "?", not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            bytes += '?';
            continue;
        }
        bytes += toByte(c.unicode());
    }
    return bytes;
}

}  // namespace tavolin
