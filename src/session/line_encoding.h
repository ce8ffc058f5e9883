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

// A received line as it is shown, into `text` (whose storage is reused): read as UTF-8 when all
// of it is valid UTF-8, else in the Windows character set; control characters are dropped.
// `utf8` tells whether it held a valid character of more than one byte.
void fromLineBytes(QByteArrayView bytes, QString& text, bool* utf8 = nullptr);

// Text shown as it comes, read a sequence at a time: a valid UTF-8 sequence is its character,
// any other byte is read in the Windows character set, so that the result does not depend on
// how the text was cut into pieces (given that an incomplete tail is held back). `utf8` is set
// when a valid character of more than one byte was read.
void fromMixedBytes(QByteArrayView bytes, QString& text, bool* utf8 = nullptr);

// How a line's bytes were read into text: all as UTF-8, all in the Windows character set (the two
// of fromLineBytes), or a sequence at a time (fromMixedBytes).
enum class TextReading { Utf8, Windows1252, Mixed };

// Turns `offsets`, places in `bytes` in ascending order, into the places in the text that
// `reading` makes of `bytes`: each becomes the number of UTF-16 units shown before it. A place
// within a character's bytes falls after that character.
void toTextPositions(QByteArrayView bytes, TextReading reading, std::span<qsizetype> offsets);

// The bytes at the end of `bytes` that begin a UTF-8 sequence which may yet complete; 0 when
// there are none.
qsizetype incompleteUtf8Tail(QByteArrayView bytes);

}  // namespace tavolin
