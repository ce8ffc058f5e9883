#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <span>

namespace tavolin {

// Text as it goes out on the line: one byte per character in the Windows character set
// (Windows-1252); a character it cannot hold goes out as "?".
QByteArray toLineBytes(QStringView text);

// The character set text goes out in.
enum class LineCharset { Windows1252, Utf8 };
QByteArray toLineBytes(QStringView text, LineCharset charset);

// Received text as it is shown, into `text` (whose storage is reused), read a sequence at a time:
// a valid UTF-8 sequence is its character, any other byte is read in the Windows character set;
// control characters are dropped. A line that is all UTF-8 reads as UTF-8, one without UTF-8 in
// the Windows set, and one where a server broke some UTF-8 characters (Fuzzball drops bytes
// 0x80..0x9f from what players type) keeps the characters it left whole. The result does not
// depend on how the text was cut into pieces (given that an incomplete tail is held back).
// `utf8` is set when a valid character of more than one byte was read.
void fromMixedBytes(QByteArrayView bytes, QString& text, bool* utf8 = nullptr);

// Turns `offsets`, places in `bytes` in ascending order, into the places in the text that
// fromMixedBytes makes of `bytes`: each becomes the number of UTF-16 units shown before it. A
// place within a character's bytes falls after that character.
void toTextPositions(QByteArrayView bytes, std::span<qsizetype> offsets);

// `text` without what the box never shows: control characters, and what its document takes for
// its own (the line and paragraph separators, the noncharacters it marks frames with). Text the
// player sends comes from typing and macro files, and is shown through this when echoed.
QString shownText(QStringView text);

// The bytes at the end of `bytes` that begin a UTF-8 sequence which may yet complete; 0 when
// there are none.
qsizetype incompleteUtf8Tail(QByteArrayView bytes);

// The bytes at the start of `bytes` that show nothing as fromMixedBytes reads them.
qsizetype hiddenPrefixLength(QByteArrayView bytes);

// One character of received text as fromMixedBytes reads it, for the bound on the combining marks
// a character carries.
struct ReadCharacter {
    // Its bytes; 0 when they end inside a UTF-8 sequence that may yet complete.
    int length = 0;
    // A combining mark (Unicode's Mn, Mc and Me) adds to the character before it; a base
    // character begins a new one; what is never shown and the format characters (joiners,
    // direction marks) do neither.
    enum class Kind : unsigned char { Base, Mark, Neutral } kind = Kind::Base;
    // Whether it is a UTF-8 character of more than one byte.
    bool utf8 = false;
};
ReadCharacter readCharacter(QByteArrayView bytes, qsizetype at);

}  // namespace tavolin
