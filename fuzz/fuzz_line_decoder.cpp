// The line decoder alone on any bytes from the line, in both session states, with a reader that
// hides the ready lines beginning with "x": a stream cut anywhere (in pieces of any size, one
// byte at a time) decodes to the same lines and runs, reads the same lines and holds the same
// bytes; shown text is printable, so never an ESC, CR or LF, and a row is never longer than the
// line length bound (a tab may pass it by 7) nor holds a character with more than a few combining
// marks; runs lie within their text, in order, apart and never empty or plain; once the session
// is ready only whole lines are shown, each one read first and shown exactly when its reader
// says so, and before Initialize no line is read; with colours off the same text shows with no
// runs; after a quiet second before Initialize nothing but an out-of-band line is held (no "#",
// "#$" or "#$#", nor text that came while the session was ready), on a row that shows text or
// not. Whether the server sent UTF-8 is the same however the stream was cut, out-of-band lines
// included.
//
// The input is a list of records: a control byte, a length byte and that many bytes. The control
// byte says whether the session is ready while the record arrives, whether a quiet second
// passes before it, and whether its bytes but the last repeat (so that small inputs reach the
// line length bound). The first byte seeds the chunking.
#include <cstdint>
#include <iterator>
#include <random>

#include "fuzz_check.h"
#include "receive_checks.h"
#include "receive_recorder.h"
#include "session/line_decoder.h"

namespace {

using namespace tavolin;
using namespace tavolin::fuzzing;
using testing::ReceiveRecorder;

constexpr qsizetype MaxStream = LineDecoder::MaxLineLength + 2048;

struct Record {
    bool ready;
    bool quietSecond;
    QByteArray bytes;
};

QList<Record> records(const std::uint8_t* data, std::size_t size) {
    QList<Record> list;
    qsizetype total = 0;
    for (std::size_t i = 0; i + 1 < size && total < MaxStream;) {
        const std::uint8_t control = data[i];
        const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
        QByteArray bytes(reinterpret_cast<const char*>(data + i + 2),
                         static_cast<qsizetype>(length));
        if ((control & 0xf0) == 0xf0 && bytes.size() > 1) {
            const QByteArray body = bytes.first(bytes.size() - 1);
            const qsizetype times = std::max<qsizetype>(1, (MaxStream - total) / body.size());
            bytes = body.repeated(std::min<qsizetype>(times, 5000)) + bytes.back();
        }
        bytes.truncate(std::max<qsizetype>(0, MaxStream - total));
        list.append({(control & 1) != 0, (control & 2) != 0, bytes});
        total += bytes.size();
        i += 2 + length;
    }
    return list;
}

// Reads the lines of a ready session and hides those beginning with "x".
class Reader : public LineReader {
public:
    bool readLine(const QString& line) override {
        lines << line;
        return !line.startsWith(QLatin1Char('x'));
    }
    QStringList lines;
};

struct Run {
    ReceiveRecorder sink;
    Reader reader;
    LineDecoder decoder{sink, &reader};
    // The shown text of the open row, and what of the record has been checked.
    QString row;
    qsizetype shownChecked = 0;
    qsizetype linesChecked = 0;
};

// What the decoder handed on since the last look.
void checkHandedOn(Run& run, bool ready) {
    const ReceiveRecorder& sink = run.sink;
    QStringList shownWhole;
    for (; run.shownChecked < sink.shows.size(); ++run.shownChecked) {
        const ReceiveRecorder::Shown& shown = sink.shows[run.shownChecked];
        check(printable(shown.text));
        check(!shown.text.contains(QChar(0x1b)) && !shown.text.contains(QLatin1Char('\r')) &&
              !shown.text.contains(QLatin1Char('\n')));
        check(shown.lineEnd || !shown.text.isEmpty());
        check(validRuns(shown.runs, shown.text.size()));
        check(run.decoder.colours() || shown.runs.isEmpty());
        run.row += shown.text;
        check(run.row.size() <= LineDecoder::MaxLineLength + 7);
        if (ready) {
            check(shown.lineEnd);
            shownWhole << shown.text;
        }
        if (shown.lineEnd) {
            check(mostCombiningMarks(run.row) <= LineDecoder::MaxCombiningMarks);
            run.row.clear();
        }
    }
    check(mostCombiningMarks(run.row) <= LineDecoder::MaxCombiningMarks);
    // Ready, each line read is shown unless its reader hid it, in order; before, none is read.
    QStringList readShown;
    for (; run.linesChecked < run.reader.lines.size(); ++run.linesChecked) {
        check(ready);
        const QString& line = run.reader.lines[run.linesChecked];
        check(printable(line));
        if (!line.startsWith(QLatin1Char('x'))) {
            readShown << line;
        }
    }
    check(!ready || readShown == shownWhole);
    check(run.decoder.LineBuffer().size() <= LineDecoder::MaxLineLength);
}

void quietSecond(Run& run, bool ready) {
    if (ready) {
        return;
    }
    run.decoder.showHeldStart();
    checkHandedOn(run, ready);
    const QString held = heldText(run.decoder.LineBuffer());
    check(held.isEmpty() || beginsOutOfBand(held));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const QList<Record> input = records(data + 1, size - 1);
    Run whole;
    Run pieces;
    Run bytes;
    Run plain;
    plain.decoder.setColours(false);
    std::minstd_rand chunking(data[0]);
    for (const Record& record : input) {
        // A second is quiet in every run alike: it comes before the record's bytes.
        if (record.quietSecond) {
            for (Run* run : {&whole, &pieces, &bytes, &plain}) {
                quietSecond(*run, record.ready);
            }
        }
        whole.decoder.feed(record.bytes, record.ready);
        checkHandedOn(whole, record.ready);
        plain.decoder.feed(record.bytes, record.ready);
        checkHandedOn(plain, record.ready);
        for (const char byte : record.bytes) {
            bytes.decoder.feed(QByteArrayView(&byte, 1), record.ready);
        }
        // An event that brought nothing still shows what waits before Initialize.
        if (record.bytes.isEmpty()) {
            bytes.decoder.feed({}, record.ready);
        }
        checkHandedOn(bytes, record.ready);
        qsizetype at = 0;
        do {
            static constexpr unsigned Sizes[] = {1, 2, 8, 64, 1024, 40000};
            const unsigned most = Sizes[chunking() % std::size(Sizes)];
            const qsizetype length = std::min<qsizetype>(
                static_cast<qsizetype>(chunking() % (most + 1)), record.bytes.size() - at);
            pieces.decoder.feed(QByteArrayView(record.bytes).sliced(at, length), record.ready);
            at += length;
        } while (at < record.bytes.size());
        checkHandedOn(pieces, record.ready);
        for (const Run* run : {&pieces, &bytes, &plain}) {
            check(run->decoder.LineBuffer() == whole.decoder.LineBuffer());
            check(run->decoder.style() == whole.decoder.style());
            check(run->decoder.utf8Seen() == whole.decoder.utf8Seen());
            check(run->reader.lines == whole.reader.lines);
        }
        // What is shown so far is the same, pieces of a row joined, and so are its runs.
        check(pieces.sink.shownMarked() == whole.sink.shownMarked());
        check(bytes.sink.shownMarked() == whole.sink.shownMarked());
        check(plain.sink.shown == whole.sink.shown && plain.sink.styledRuns == 0);
        // Before Initialize, text is shown as it comes unless it may begin an out-of-band line.
        if (!record.ready) {
            const QString held = heldText(whole.decoder.LineBuffer());
            check(beginsOutOfBand(held) || QStringView(outOfBandPrefix()).startsWith(held));
        }
    }
    check(whole.sink.events.isEmpty());
    return 0;
}
