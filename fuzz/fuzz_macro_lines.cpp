// The macro file reader on any bytes in any pieces: the pieces never change the lines, no line
// holds a carriage return or a line feed, and there is one line per line end (CR LF counting
// once), and one more for text after the last. No line is longer than the bound, and the first
// line the file holds longer than that is the one reported cut.
//
// The first byte seeds the cutting into pieces; the rest is the file.
#include <cstdint>
#include <optional>
#include <random>

#include "fuzz_check.h"
#include "macros/macro_file.h"

namespace {

using namespace tavolin;

QStringList readAll(MacroLines& reader, QByteArrayView bytes) {
    QStringList lines = reader.feed(bytes);
    if (const auto last = reader.finish()) {
        lines.append(*last);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArrayView file(reinterpret_cast<const char*>(data) + 1,
                              static_cast<qsizetype>(size - 1));

    MacroLines whole;
    const QStringList expected = readAll(whole, file);

    MacroLines pieces;
    std::minstd_rand cutting(data[0]);
    QStringList lines;
    for (qsizetype at = 0; at < file.size();) {
        // Empty pieces too: a read that brought nothing changes nothing.
        const qsizetype length = std::min<qsizetype>(
            static_cast<qsizetype>(cutting() % (cutting() % 4 == 0 ? 64 : 4)), file.size() - at);
        lines += pieces.feed(file.sliced(at, length));
        at += length;
    }
    if (const auto last = pieces.finish()) {
        lines.append(*last);
    }
    check(lines == expected);

    qsizetype lineEnds = 0;
    std::optional<qint64> firstLongLine;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= file.size(); ++i) {
        const bool end = i < file.size() && (file[i] == '\r' || file[i] == '\n');
        if (i == file.size() || end) {
            if (!firstLongLine && i - lineStart > MacroLines::MaxLength) {
                firstLongLine = lineEnds + 1;
            }
            lineStart = i + 1;
        }
        if (end && (file[i] == '\n' || i + 1 == file.size() || file[i + 1] != '\n')) {
            ++lineEnds;
        }
        if (end && file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
            lineStart = i + 2;
        }
    }
    check(whole.firstCutLine() == firstLongLine);
    check(pieces.firstCutLine() == firstLongLine);
    const bool textAfterLast = !file.isEmpty() && file.back() != '\r' && file.back() != '\n';
    check(expected.size() == lineEnds + (textAfterLast ? 1 : 0));
    for (const QString& line : expected) {
        check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        check(line.size() <= MacroLines::MaxLength);
    }

    // A reader that has finished starts afresh: the same file reads the same again.
    check(readAll(whole, file) == expected);
    return 0;
}
