// The receive path and the output box's model on any bytes from the line, in any chunking and
// in both session states: the chunking never changes what is shown, the markers, the room or
// the player lists read; shown text is valid text without control characters, so never an ESC,
// CR or LF, and no row begins with "#$#" and a message name (out-of-band lines are never shown)
// unless a quiet second before Initialize showed its first characters as a prompt, and after
// such a second no "#", "#$" or "#$#" is held; no character of a line carries more than a few
// combining marks; a line of valid UTF-8 shows as its UTF-8 text (without the marks past the
// first few on a character), however it is cut and in both states; the box keeps to its
// line count and its rows; a room line completed once the session is ready names the room the
// player is in, and before Initialize it moves nobody. Style runs lie within the text they come
// with, in order, apart and never empty or plain; the chunking (also one byte at a time) never
// changes them, and a path with colours off shows the same text with none.
//
// The input is a list of records: a control byte, a length byte and that many bytes. The
// control byte says whether the session is ready while the record arrives, whether a player
// list is asked for (or a command sent and a second counted) before it, whether the set-up
// lines go out and whether a second passes before it, and how many times the
// bytes but the last repeat (so that small inputs reach the line length bound with lines that
// end). The first byte picks the box's width and seeds the chunking of the second run.
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

#include "fuzz_check.h"
#include "receive_checks.h"
#include "receive_recorder.h"
#include "session/line_encoding.h"
#include "session/output_model.h"
#include "session/receive_path.h"
#include "session/review_buffer.h"

namespace {

using namespace tavolin;
using namespace tavolin::fuzzing;

// `bytes` decoded as UTF-8 with what is not shown dropped, and the combining marks past the bound
// on a character, or nothing when it is not UTF-8.
std::optional<QString> asUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    QList<uint> shown = text.toUcs4();
    shown.removeIf([](uint c) { return !isShown(char32_t{c}); });
    int marks = 0;
    shown.removeIf([&marks](uint c) {
        if (isCombiningMark(c)) {
            return ++marks > ReceivePath::MaxCombiningMarks;
        }
        if (QChar::category(char32_t{c}) != QChar::Other_Format) {
            marks = 0;
        }
        return false;
    });
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(shown.constData()), shown.size());
}

using testing::ReceiveRecorder;

const QString& OutOfBandPrefix = outOfBandPrefix();

// The text the path holds back, without a UTF-8 character still to be completed.
QString heldText(const ReceivePath& path) {
    return fuzzing::heldText(path.LineBuffer());
}

// What one run of the path handed on, in order. Pieces of one row shown apart (before the
// session is ready, text is shown as it comes) are joined, so that one entry stands for one row
// whatever the chunking; the open row counts as shown once something else happens or the
// stream ends.
QStringList sequence(const ReceiveRecorder& sink) {
    QStringList out;
    QString openRow;
    StyleRuns openRuns;
    qsizetype event = 0;
    const auto flushOpenRow = [&] {
        if (!openRow.isEmpty()) {
            out << QStringLiteral("open:") + ReceiveRecorder::marked(openRow, openRuns);
            openRow.clear();
            openRuns.clear();
        }
    };
    for (const ReceiveRecorder::Shown& shown : sink.shows) {
        while (event < shown.eventsBefore) {
            flushOpenRow();
            out << sink.events[event++];
        }
        ReceiveRecorder::join(openRuns, shown.runs, openRow.size());
        openRow += shown.text;
        if (shown.lineEnd) {
            out << QStringLiteral("line:") + ReceiveRecorder::marked(openRow, openRuns);
            openRow.clear();
            openRuns.clear();
        }
    }
    while (event < sink.events.size()) {
        flushOpenRow();
        out << sink.events[event++];
    }
    flushOpenRow();
    return out;
}

struct Record {
    bool ready;
    int request;  // 0 none, 1 "who", 2 "WHO", 3 a command sent and a second counted
    bool setUp;
    bool second;
    QByteArray bytes;
};

// The whole stream stays below this, so that runs stay quick; it is room enough to pass the
// line length bound once and go on.
constexpr qsizetype MaxStream = ReceivePath::MaxLineLength + 2048;

QList<Record> records(const std::uint8_t* data, std::size_t size) {
    // One record in eight repeats its bytes, the first of them enough to reach the line length
    // bound.
    static constexpr int Repeats[] = {1, 1, 1, 1, 2, 3, 4, 64};
    QList<Record> list;
    qsizetype total = 0;
    bool longOne = false;
    for (std::size_t i = 0; i + 1 < size && total < MaxStream;) {
        const std::uint8_t control = data[i];
        const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
        const QByteArray bytes(reinterpret_cast<const char*>(data + i + 2),
                               static_cast<qsizetype>(length));
        int repeats = Repeats[control >> 5];
        if (repeats == 64 && !longOne) {
            repeats = 5000;
            longOne = true;
        }
        // The last byte comes once, after the repeats: a long line can end.
        const QByteArray body =
            bytes.first(repeats > 1 ? std::max<qsizetype>(0, bytes.size() - 1) : bytes.size());
        const QByteArray tail = bytes.sliced(body.size());
        const qsizetype room = std::max<qsizetype>(0, MaxStream - total - tail.size());
        const qsizetype fit =
            body.isEmpty() ? 0 : std::min<qsizetype>(repeats, room / body.size() + 1);
        const QByteArray repeated =
            body.repeated(fit).first(std::min(body.size() * fit, room)) + tail;
        list.append({(control & 1) != 0, (control >> 1) & 3, (control & 8) != 0,
                     (control & 16) != 0, repeated});
        total += repeated.size();
        i += 2 + length;
    }
    return list;
}

struct Run {
    explicit Run(int charsPerLine) : model(charsPerLine) {
        review.setMaxLines(ReviewBuffer::MostLines);
        model.setReview(&review);
    }

    OutputModel model;
    // What left the box; with every line kept, it and the box hold every line shown.
    ReviewBuffer review;
    // Every line shown, with its runs, the open one last.
    std::vector<ReviewBuffer::Line> linesShown{1};
    LagMeter lag;
    ReceiveRecorder sink;
    ReceivePath path{lag, sink};
    bool whoAsked = false;
    // The first characters of the row being shown, pieces shown apart joined, and whether a
    // quiet second showed the first of them.
    QString rowStart;
    bool rowStartedQuietly = false;
    // What of the sink's record has been checked and put in the box.
    qsizetype shownChecked = 0;
    qsizetype statusesChecked = 0;
};

void request(Run& run, int kind) {
    run.whoAsked = run.whoAsked || kind == 1 || kind == 2;
    switch (kind) {
        case 1:
            run.path.playerList().request(WhoMode::RoomList, true);
            break;
        case 2:
            run.path.playerList().request(WhoMode::FullList, true);
            break;
        case 3:
            run.lag.replyOwed();
            run.lag.tick();
            break;
        default:
            break;
    }
}

// What the path handed on since the last look, line by line as it came: shown text holds only
// printable characters, and a ready session shows only completed lines, never a marker, and a
// room line only as a stray line of a player-list reply. The shown text goes into the box.
// `quiet`: it was handed on as a second passed.
void checkHandedOn(Run& run, bool ready, bool quiet = false) {
    const ReceiveRecorder& sink = run.sink;
    for (; run.shownChecked < sink.shows.size(); ++run.shownChecked) {
        const ReceiveRecorder::Shown& shown = sink.shows[run.shownChecked];
        check(printable(shown.text));
        check(!shown.text.contains(QChar(0x1b)) && !shown.text.contains(QLatin1Char('\r')) &&
              !shown.text.contains(QLatin1Char('\n')));
        check(shown.lineEnd || !shown.text.isEmpty());
        check(validRuns(shown.runs, shown.text.size()));
        check(run.path.colours() || shown.runs.isEmpty());
        if (run.rowStart.isEmpty() && !shown.text.isEmpty()) {
            run.rowStartedQuietly = quiet;
        }
        run.rowStart +=
            QStringView(shown.text).left(OutOfBandPrefix.size() + 1 - run.rowStart.size());
        check(run.rowStartedQuietly || !beginsOutOfBand(run.rowStart));
        if (shown.lineEnd) {
            run.rowStart.clear();
            run.rowStartedQuietly = false;
        }
        if (ready) {
            check(shown.lineEnd);
            check(!shown.text.startsWith(QLatin1String("[on]")) &&
                  !shown.text.startsWith(QLatin1String("[off]")));
            check(run.whoAsked || !shown.text.startsWith(QLatin1String("[vyrt]")));
        }
        run.model.addLine(shown.text, shown.lineEnd, shown.runs);
        ReviewBuffer::Line& open = run.linesShown.back();
        appendRuns(open.runs, shown.runs, open.text.size());
        open.text += shown.text;
        if (shown.lineEnd) {
            check(mostCombiningMarks(open.text) <= ReceivePath::MaxCombiningMarks);
            run.linesShown.emplace_back();
        }
    }
    for (; run.statusesChecked < sink.statuses.size(); ++run.statusesChecked) {
        check(sink.statuses[run.statusesChecked].startsWith(QLatin1String("Status: ")));
    }
    check(printable(run.path.RoomName()));
    check(printable(sink.heading));
    for (const QStringList& names : sink.lists.names) {
        check(std::all_of(names.begin(), names.end(), printable));
    }
}

// The review's text is every line shown, whole and with its runs, however its rows left the box.
void checkReview(const Run& run) {
    const ReviewText text(run.review, run.model);
    check(run.review.bytes() <= ReviewBuffer::MaxBytes || run.review.lines().size() == 1);
    check(text.endLineNumber() == run.linesShown.size());
    for (std::uint64_t number = text.firstLineNumber(); number < text.endLineNumber(); ++number) {
        const ReviewBuffer::Line line = text.line(number);
        const ReviewBuffer::Line& shown = run.linesShown[static_cast<std::size_t>(number)];
        check(line.text == shown.text && line.runs == shown.runs);
    }
}

// The characters a player sees in `text`, counted from its start.
qsizetype graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// The bounds the box keeps after every event.
void checkBounds(const OutputModel& model) {
    check(!model.rows().empty() && model.rows().back().ending == OutputModel::Ending::Open);
    check(model.OutputLineCount() >= 0 && model.OutputLineCount() <= OutputModel::MaxOutputLines);
    // Only an open row longer than the box keeps the box above its rows, and then alone.
    check(model.screenRows() <= OutputModel::MaxOutputRows || model.rows().size() == 1);
}

// What the box holds at the end: printable rows within the line length bound, and as many
// rows of the box's width as it counts.
void checkBox(const OutputModel& model, int charsPerLine) {
    checkBounds(model);
    const auto& rows = model.rows();
    qsizetype screenRows = 0;
    for (const OutputModel::Row& row : rows) {
        check(printable(row.text));
        check(validRuns(row.runs, row.text.size()));
        check(row.text.size() <= ReceivePath::MaxLineLength + 8);
        const qsizetype ending = row.ending == OutputModel::Ending::CrLf ? 2
                                 : row.ending == OutputModel::Ending::Lf ? 1
                                                                         : 0;
        screenRows += std::max<qsizetype>(
            1, (graphemes(row.text) + ending + charsPerLine - 1) / charsPerLine);
    }
    check(screenRows == model.screenRows());
}

// Each record's plain text (its bytes without control characters, DEL, and the "[" and "#" that
// begin tags and out-of-band lines) as one line: where it is valid UTF-8, a ready path and one
// that is not show it as its UTF-8 text, fed in one piece or byte by byte.
void checkUtf8(const QList<Record>& input) {
    for (const Record& record : input) {
        QByteArray text;
        for (const char c : record.bytes) {
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != '[' && c != '#') {
                text += c;
            }
        }
        text = text.first(std::min<qsizetype>(text.size(), 4096));
        const std::optional<QString> expected = asUtf8(text);
        if (!expected) {
            continue;
        }
        for (const bool ready : {true, false}) {
            for (const bool byteByByte : {false, true}) {
                LagMeter lag;
                ReceiveRecorder sink;
                ReceivePath path(lag, sink);
                if (byteByByte) {
                    for (const char c : text) {
                        path.feed(QByteArrayView(&c, 1), ready);
                    }
                } else {
                    path.feed(text, ready);
                }
                path.feed("\r", ready);
                check(sink.shown == *expected + QStringLiteral("\r\n"));
            }
        }
    }
}

// A room line completed while the session is ready moves the player to the room it names,
// unless a player-list reply takes it as one of its lines; before Initialize it is only text.
void checkRoomLine(Run& run, const std::uint8_t* data, std::size_t size) {
    qint64 number = 0;
    QByteArray name;
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 24); ++i) {
        number = (number * 251 + data[i]) % 1'000'000'000'000;
        name += data[i] % 7 == 0 ? ' ' : static_cast<char>('a' + data[i] % 26);
    }
    const QByteArray line = "\r\n[vyrt] #" + QByteArray::number(number) + ' ' + name + "\r\n";
    const qint64 roomRef = run.path.RoomRef();
    const QString roomName = run.path.RoomName();
    run.path.feed(line, false);
    check(run.path.RoomRef() == roomRef && run.path.RoomName() == roomName);
    if (run.path.playerList().WhoMode() == WhoMode::None) {
        run.path.feed(line, true);
        check(run.path.RoomRef() == number && run.path.RoomName() == QLatin1String(name));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // Widths around the box's 80 characters; far narrower boxes only make each run slow.
    const int charsPerLine = 40 + data[0] % 81;
    const QList<Record> input = records(data + 1, size - 1);

    Run whole(charsPerLine);
    Run pieces(charsPerLine);
    Run bytes(charsPerLine);
    Run plain(charsPerLine);
    plain.path.setColours(false);
    std::minstd_rand chunking(data[0]);
    bool receivedThisSecond = false;
    for (const Record& record : input) {
        for (Run* run : {&whole, &pieces, &bytes, &plain}) {
            if (record.setUp) {
                run->path.setUpSent();
            }
            if (record.second) {
                run->path.secondPassed(record.ready);
                checkHandedOn(*run, record.ready, true);
                // A quiet second before Initialize shows what was held as a possible prompt.
                if (!record.ready && !receivedThisSecond) {
                    const QString held = heldText(run->path);
                    check(held.isEmpty() || !QStringView(OutOfBandPrefix).startsWith(held));
                }
            }
            request(*run, record.request);
        }
        if (record.second) {
            receivedThisSecond = false;
        }
        receivedThisSecond = receivedThisSecond || !record.bytes.isEmpty();
        whole.path.feed(record.bytes, record.ready);
        checkHandedOn(whole, record.ready);
        checkBounds(whole.model);
        plain.path.feed(record.bytes, record.ready);
        checkHandedOn(plain, record.ready);
        for (const char byte : record.bytes) {
            bytes.path.feed(QByteArrayView(&byte, 1), record.ready);
        }
        if (record.bytes.isEmpty()) {
            bytes.path.feed({}, record.ready);
        }
        checkHandedOn(bytes, record.ready);
        check(whole.path.style() == bytes.path.style() && whole.path.style() == plain.path.style());
        // Pieces of every size, from none (an event that brought nothing) to the line length
        // bound; at least one event per record, as the whole run has.
        qsizetype at = 0;
        do {
            static constexpr unsigned Sizes[] = {1, 2, 8, 64, 1024, 40000};
            const unsigned most = Sizes[chunking() % std::size(Sizes)];
            const qsizetype length = std::min<qsizetype>(
                static_cast<qsizetype>(chunking() % (most + 1)), record.bytes.size() - at);
            pieces.path.feed(QByteArrayView(record.bytes).sliced(at, length), record.ready);
            at += length;
        } while (at < record.bytes.size());
        checkHandedOn(pieces, record.ready);
        checkBounds(pieces.model);
        check(whole.path.LineBuffer() == pieces.path.LineBuffer());
        check(whole.path.LineBuffer().size() <= ReceivePath::MaxLineLength);
        // Before the session is ready text is shown as it comes, unless it is an out-of-band
        // line or too short to tell ("#", "#$", "#$#"), or the start of a UTF-8 character that
        // is still to come. What is held is judged by the text it shows: bytes that show nothing
        // may lead it.
        if (!record.ready) {
            const QString held = heldText(whole.path);
            check(beginsOutOfBand(held) || QStringView(OutOfBandPrefix).startsWith(held));
        }
    }
    checkBox(whole.model, charsPerLine);
    checkBox(pieces.model, charsPerLine);
    checkReview(whole);
    checkReview(pieces);
    check(sequence(whole.sink) == sequence(pieces.sink));
    check(sequence(whole.sink) == sequence(bytes.sink));
    check(plain.sink.shown == whole.sink.shown && plain.sink.events == whole.sink.events &&
          plain.sink.styledRuns == 0);

    const PlayerListReader& a = whole.path.playerList();
    const PlayerListReader& b = pieces.path.playerList();
    check(whole.lag.PendingReplies() == pieces.lag.PendingReplies() &&
          whole.lag.LagSeconds() == pieces.lag.LagSeconds() && a.WhoMode() == b.WhoMode() &&
          a.WhoLineCount() == b.WhoLineCount() && a.lists().names == b.lists().names &&
          whole.path.RoomName() == pieces.path.RoomName() &&
          whole.path.RoomRef() == pieces.path.RoomRef());
    check(whole.lag.PendingReplies() >= 0);
    check(whole.lag.measuring() == pieces.lag.measuring() &&
          a.repliesMarked() == b.repliesMarked() &&
          whole.path.awaitsSetUpAnswers() == pieces.path.awaitsSetUpAnswers());
    // A server without markers owes no answer.
    check(whole.lag.measuring() || whole.lag.PendingReplies() == 0);
    check(whole.lag.measuring() == a.repliesMarked());

    check(whole.model.text() == pieces.model.text());
    check(std::equal(whole.model.rows().begin(), whole.model.rows().end(),
                     pieces.model.rows().begin(), pieces.model.rows().end(),
                     [](const OutputModel::Row& a, const OutputModel::Row& b) {
                         return a.text == b.text && a.runs == b.runs;
                     }));
    check(whole.model.OutputLineCount() == pieces.model.OutputLineCount());
    check(whole.model.screenRows() == pieces.model.screenRows());
    check(whole.model.firstRowNumber() == pieces.model.firstRowNumber());
    checkRoomLine(whole, data, size);
    checkUtf8(input);
    return 0;
}
