#include "session/line_encoding.h"

#include <QList>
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

// Control characters (C0, DEL and C1) are never shown; everything else is.
bool isShown(char32_t c) {
    // Controls, and what the box's document would take for its own: the line and paragraph
    // separators would break a row as only the server's line ends may, and the noncharacters
    // stand for its frames.
    const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
    const bool separator = c == 0x2028 || c == 0x2029;
    const bool nonCharacter = (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffeU) == 0xfffeU;
    return !control && !separator && !nonCharacter;
}

// Writes `c` at `out` unless it is a control character; returns where the text goes on.
char16_t* putShown(char16_t* out, char32_t c) {
    if (!isShown(c)) {
        return out;
    }
    if (c > 0xffff) {
        *out++ = QChar::highSurrogate(c);
        *out++ = QChar::lowSurrogate(c);
    } else {
        *out++ = static_cast<char16_t>(c);
    }
    return out;
}

char32_t fromWindowsByte(unsigned char byte) {
    return byte >= 0x80 && byte < 0xa0 ? HighControls[byte - 0x80] : byte;
}

// The UTF-8 sequence at `at`: its length and character when it is whole and valid, 0 when the
// bytes end inside a sequence that may yet be valid, -1 when it is invalid (overlong forms,
// surrogates and values past U+10FFFF included).
int readUtf8(QByteArrayView bytes, qsizetype at, char32_t& c) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        c = lead & 0x1fU;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        c = lead & 0x0fU;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        c = lead & 0x07U;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) {
            return 0;
        }
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (next < low || next > high) {
            return -1;
        }
        low = 0x80;
        high = 0xbf;
        c = (c << 6) | (next & 0x3fU);
    }
    return length;
}

// The sequence at `at` as fromMixedBytes reads it: its length, and its character in `c`. One cut
// short by the end of `bytes` is its first byte in the Windows character set, or 0 when
// `incomplete` asks to tell.
int readMixed(QByteArrayView bytes, qsizetype at, char32_t& c, bool incomplete = false) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    c = byte;
    const int length = byte < 0x80 ? 1 : readUtf8(bytes, at, c);
    if (length == 0 && incomplete) {
        return 0;
    }
    if (length <= 0) {
        c = fromWindowsByte(byte);
        return 1;
    }
    return length;
}

}  // namespace

void fromMixedBytes(QByteArrayView bytes, QString& text, bool* utf8) {
    text.resize(bytes.size());
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = begin;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        char32_t c = byte;
        const int length = byte < 0x80 ? 1 : readUtf8(bytes, i, c);
        if (length <= 0) {
            out = putShown(out, fromWindowsByte(byte));
            ++i;
            continue;
        }
        if (length > 1 && utf8 != nullptr) {
            *utf8 = true;
        }
        out = putShown(out, c);
        i += length;
    }
    text.truncate(out - begin);
}

void toTextPositions(QByteArrayView bytes, std::span<qsizetype> offsets) {
    std::size_t next = 0;
    qsizetype units = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        for (; next < offsets.size() && offsets[next] <= i; ++next) {
            offsets[next] = units;
        }
        if (next == offsets.size()) {
            return;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        char32_t c = byte;
        int length = 1;
        if (byte >= 0x80) {
            length = readUtf8(bytes, i, c);
            if (length <= 0) {
                c = fromWindowsByte(byte);
                length = 1;
            }
        }
        units += !isShown(c) ? 0 : c > 0xffff ? 2 : 1;
        i += length;
    }
    for (; next < offsets.size(); ++next) {
        offsets[next] = units;
    }
}

QString shownText(QStringView text) {
    QString shown;
    shown.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (isShown(c)) {
            shown += QStringView(QChar::fromUcs4(c));
        }
    }
    return shown;
}

qsizetype incompleteUtf8Tail(QByteArrayView bytes) {
    // A sequence is at most four bytes: its lead lies within the last three.
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const qsizetype at = bytes.size() - back;
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if ((byte & 0xc0U) != 0x80) {
            char32_t c = 0;
            return byte >= 0xc0 && readUtf8(bytes, at, c) == 0 ? back : 0;
        }
    }
    return 0;
}

qsizetype hiddenPrefixLength(QByteArrayView bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        char32_t c = 0;
        const int length = readMixed(bytes, at, c);
        if (isShown(c)) {
            break;
        }
        at += length;
    }
    return at;
}

ReadCharacter readCharacter(QByteArrayView bytes, qsizetype at) {
    char32_t c = 0;
    const int length = readMixed(bytes, at, c, true);
    if (length == 0) {
        return {};
    }
    const bool utf8 = length > 1;
    if (!isShown(c)) {
        return {length, ReadCharacter::Kind::Neutral, utf8};
    }
    if (c < 0x300) {
        // Nothing below U+0300 combines; of the format characters only the soft hyphen is there.
        return {length, c == 0xad ? ReadCharacter::Kind::Neutral : ReadCharacter::Kind::Base, utf8};
    }
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return {length, ReadCharacter::Kind::Mark, utf8};
        case QChar::Other_Format:
            return {length, ReadCharacter::Kind::Neutral, utf8};
        default:
            return {length, ReadCharacter::Kind::Base, utf8};
    }
}

QByteArray toLineBytes(QStringView text, LineCharset charset) {
    return charset == LineCharset::Utf8 ? text.toUtf8() : toLineBytes(text);
}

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
