// The receive path and the output box's model on any bytes from the line, in any chunking and
// in both session states: the chunking never changes what is shown, the markers, the room or
// the player lists read; shown text holds only the characters 32..126; the box keeps to its
// line count and its rows.
//
// The input is a list of records: a control byte, a length byte and that many bytes. The
// control byte says whether the session is ready while the record arrives, whether a player
// list is asked for (or a command sent and a second counted) before it, and how many times the
// bytes but the last repeat (so that small inputs reach the line length bound with lines that
// end). The first byte picks the box's width and seeds the chunking of the second run.
#include <cstdint>
#include <random>

#include "fuzz_check.h"
#include "session/output_model.h"
#include "session/receive_path.h"

namespace {

using namespace tavolin;

bool printable(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 126; });
}

// Records what the receive path hands on, in order. Pieces of one row shown apart (before the
// session is ready, text is shown as it comes) are joined, so that one event stands for one
// row whatever the chunking.
class Recorder : public ReceiveSink {
public:
    Recorder(SharedState& state, OutputModel& model) : state_(state), model_(model) {}

    void showLine(const QString& text, bool lineEnd) override {
        check(printable(text));
        check(lineEnd || !text.isEmpty());
        if (ready) {
            // A ready session shows only completed lines, never a marker, and a room line
            // only as a stray line of a player-list reply.
            check(lineEnd);
            check(!text.startsWith(QLatin1String("[on]")) &&
                  !text.startsWith(QLatin1String("[off]")));
            check(whoAsked || !text.startsWith(QLatin1String("[vyrt]")));
        }
        model_.addLine(text, lineEnd);
        openRow_ += text;
        if (lineEnd) {
            events << QStringLiteral("line:") + openRow_;
            openRow_.clear();
        }
    }
    void answerReceived(int lagSeconds) override {
        flushOpenRow();
        events << QStringLiteral("answer:%1").arg(lagSeconds);
    }
    void roomChanged() override {
        flushOpenRow();
        check(printable(state_.RoomName));
        check(state_.RoomRef >= 0);
        events << QStringLiteral("room:%1:").arg(state_.RoomRef) + state_.RoomName;
    }
    void clearPlayerLists() override {
        flushOpenRow();
        counts_ = {};
        events << QStringLiteral("clear");
    }
    void addPlayer(PlayerList list, const QString& name) override {
        flushOpenRow();
        check(printable(name));
        ++counts_[static_cast<std::size_t>(list)];
        events << QStringLiteral("add:%1:").arg(static_cast<int>(list)) + name;
    }
    int playerCount(PlayerList list) override { return counts_[static_cast<std::size_t>(list)]; }
    void setPlayerHeading(const QString& heading) override {
        flushOpenRow();
        check(printable(heading));
        events << QStringLiteral("heading:") + heading;
    }
    void showPlayerList() override {
        flushOpenRow();
        events << QStringLiteral("show");
    }
    QString statusText() const override { return status_; }
    void setStatusText(const QString& text) override {
        check(text.startsWith(QLatin1String("Status: ")));
        flushOpenRow();
        status_ = text;
        events << QStringLiteral("status:") + text;
    }

    // The open row counts as shown once something else happens or the stream ends.
    void flushOpenRow() {
        if (!openRow_.isEmpty()) {
            events << QStringLiteral("open:") + openRow_;
            openRow_.clear();
        }
    }

    QStringList events;
    bool ready = false;
    bool whoAsked = false;

private:
    SharedState& state_;
    OutputModel& model_;
    QString openRow_;
    QString status_ = QStringLiteral("Status: On Line");
    std::array<int, 4> counts_{};
};

struct Record {
    bool ready;
    int request;  // 0 none, 1 "who", 2 "WHO", 3 a command sent and a second counted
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
        list.append({(control & 1) != 0, (control >> 1) & 3, repeated});
        total += repeated.size();
        i += 2 + length;
    }
    return list;
}

struct Run {
    explicit Run(int charsPerLine) : model(charsPerLine) {}

    SharedState state = initialSharedState();
    OutputModel model;
    Recorder sink{state, model};
    ReceivePath path{state, sink};
};

void request(Run& run, int kind) {
    SharedState& state = run.state;
    run.sink.whoAsked = run.sink.whoAsked || kind == 1 || kind == 2;
    switch (kind) {
        case 1:
            state.WhoMode = -1;
            state.WhoLineCount = 0;
            break;
        case 2:
            state.WhoMode = 2;
            state.WhoLineCount = 0;
            break;
        case 3:
            ++state.PendingReplies;
            ++state.LagSeconds;
            break;
        default:
            break;
    }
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
        check(row.text.size() <= ReceivePath::MaxLineLength + 8);
        const qsizetype ending = row.ending == OutputModel::Ending::CrLf ? 2
                                 : row.ending == OutputModel::Ending::Lf ? 1
                                                                         : 0;
        screenRows +=
            std::max<qsizetype>(1, (row.text.size() + ending + charsPerLine - 1) / charsPerLine);
    }
    check(screenRows == model.screenRows());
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
    std::minstd_rand chunking(data[0]);
    for (const Record& record : input) {
        request(whole, record.request);
        request(pieces, record.request);
        whole.sink.ready = record.ready;
        pieces.sink.ready = record.ready;
        whole.path.feed(record.bytes, record.ready);
        checkBounds(whole.model);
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
        checkBounds(pieces.model);
        check(whole.path.LineBuffer() == pieces.path.LineBuffer());
        check(whole.path.LineBuffer().size() <= ReceivePath::MaxLineLength);
        if (!record.ready) {
            check(whole.path.LineBuffer().isEmpty());
        }
    }
    checkBox(whole.model, charsPerLine);
    checkBox(pieces.model, charsPerLine);
    whole.sink.flushOpenRow();
    pieces.sink.flushOpenRow();
    check(whole.sink.events == pieces.sink.events);

    const SharedState& a = whole.state;
    const SharedState& b = pieces.state;
    check(a.PendingReplies == b.PendingReplies && a.LagSeconds == b.LagSeconds &&
          a.WhoMode == b.WhoMode && a.WhoLineCount == b.WhoLineCount && a.ListName == b.ListName &&
          a.RoomName == b.RoomName && a.RoomRef == b.RoomRef);
    check(a.PendingReplies >= 0);

    check(whole.model.text() == pieces.model.text());
    check(whole.model.OutputLineCount() == pieces.model.OutputLineCount());
    check(whole.model.screenRows() == pieces.model.screenRows());
    check(whole.model.firstRowNumber() == pieces.model.firstRowNumber());
    return 0;
}
