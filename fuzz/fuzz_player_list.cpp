// The reading of "who" and "WHO" replies on any lines: no name and no heading ever comes from a
// marker line, marker lines are never shown while a reply is read, every name is text of the
// line it was cut from (or, in the table, the first word of the line before), the status keeps
// its "Status: " and the scan of a line always moves on (a stuck scan runs into the fuzzer's
// time limit). No name of a room list carries the sentence's final full stop, and a list of one
// name gives that name.
//
// The input is lines ended by LF. A line that begins with byte 1 stands for the player asking:
// its second byte picks "who" or "WHO" and a button or typing, and the rest names the room the
// player is in.
#include <algorithm>
#include <cstdint>

#include "fuzz_check.h"
#include "players/player_list_reader.h"

namespace {

using namespace tavolin;

bool isMarker(QStringView line) {
    return line.startsWith(QLatin1String("[on]")) || line.startsWith(QLatin1String("[off]"));
}

class Lists : public PlayerListSink {
public:
    explicit Lists(const SharedState& state) : state_(state) {}

    void clearPlayerLists() override {
        counts_ = {};
        sources.clear();
    }
    void addPlayer(PlayerList list, const QString& name) override {
        ++counts_[static_cast<std::size_t>(list)];
        ++addedForLine;
        namesForLine.append(name);
        check(!isMarker(line));
        if (state_.WhoMode == 2) {
            // The table adds a word of a line read before (the line before, as a rule).
            check(!name.isEmpty() && list == PlayerList::Awake);
            check(std::any_of(sources.begin(), sources.end(),
                              [&](const QString& source) { return source.contains(name); }));
        } else {
            check(line.contains(name));
            // A name that ends with a full stop stands somewhere before the line's end.
            check(!name.endsWith(QLatin1Char('.')) ||
                  line.indexOf(name) + name.size() < line.size());
        }
    }
    int playerCount(PlayerList list) override { return counts_[static_cast<std::size_t>(list)]; }
    void setPlayerHeading(const QString& heading) override {
        check(isMarker(line));
        const QString inRoom =
            QStringLiteral("The Players in ") + state_.RoomName + QStringLiteral(" are:");
        const QString fullList = QString::number(counts_[0]) + QStringLiteral(" Active Player(s)");
        check(heading == (state_.WhoMode == 2         ? fullList
                          : state_.RoomName.isEmpty() ? QStringLiteral("The players here are:")
                                                      : inRoom));
        ++headings;
    }
    void showPlayerList() override {
        check(headings > 0);
        ++shown;
    }
    QString statusText() const override { return status_; }
    void setStatusText(const QString& text) override {
        check(text.startsWith(QLatin1String("Status: ")));
        status_ = text;
    }

    QString line;
    QStringList namesForLine;
    // The lines read since the lists were last emptied, none of them a marker line.
    QStringList sources;
    int addedForLine = 0;
    int headings = 0;
    int shown = 0;

private:
    const SharedState& state_;
    std::array<int, 4> counts_{};
    QString status_ = QStringLiteral("Status: On Line");
};

// The one name a room-list line must give: the line starts with a sentence followed by a space
// and holds no separator in what follows it, less the final full stop. Empty when the line is
// not of that form.
QString onlyListedName(const SharedState& state, const QString& line) {
    if (line.contains(QLatin1String("no sleepers"))) {
        return {};
    }
    const auto sentence = std::find_if(state.WhoSentences.begin(), state.WhoSentences.end(),
                                       [&](const QString& text) { return line.contains(text); });
    // "The only puppet here is" and the four list sentences name the players after them.
    constexpr qsizetype FirstSentenceBeforeNames = 3;
    if (sentence == state.WhoSentences.end() ||
        sentence - state.WhoSentences.begin() < FirstSentenceBeforeNames ||
        !line.startsWith(*sentence + QLatin1Char(' '))) {
        return {};
    }
    QString rest = line.mid(sentence->size() + 1);
    if (rest.endsWith(QLatin1Char('.'))) {
        rest.chop(1);
    }
    return rest.contains(QLatin1String(", ")) ? QString() : rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SharedState state = initialSharedState();
    Lists lists(state);
    PlayerListReader reader(state, lists);

    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (qsizetype start = 0; start < input.size();) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0) {
            end = input.size();
        }
        const QByteArrayView bytes = input.sliced(start, end - start);
        start = end + 1;
        if (!bytes.isEmpty() && bytes.front() == '\x01') {
            const bool full = bytes.size() > 1 && (bytes[1] & 1) != 0;
            state.WhoMode = full ? 2 : -1;
            // The buttons start the count afresh; a typed request leaves it as it was.
            if (bytes.size() > 1 && (bytes[1] & 2) != 0) {
                state.WhoLineCount = 0;
                ++state.PendingReplies;
            }
            state.RoomName =
                QString::fromLatin1(bytes.sliced(std::min<qsizetype>(2, bytes.size())));
            continue;
        }
        if (state.WhoMode == 0) {
            continue;  // the receive path reads the line as usual
        }
        const QString line = QString::fromLatin1(bytes);
        const int whoMode = state.WhoMode;
        const int pending = state.PendingReplies;
        lists.line = line;
        lists.addedForLine = 0;
        lists.namesForLine.clear();
        const QString onlyName = whoMode == -1 ? onlyListedName(state, line) : QString();
        const int headingsBefore = lists.headings;

        const bool show = reader.ParseWhoLine(line);

        check(!show || !isMarker(line));
        check(state.WhoMode == whoMode || state.WhoMode == 0);
        check(state.PendingReplies == pending || state.PendingReplies == pending - 1);
        check(state.PendingReplies >= 0);
        check(state.WhoLineCount >= 0 && state.WhoLineCount <= 5);
        check(lists.addedForLine <= line.size() / 2 + 1);
        check(onlyName.isEmpty() || lists.namesForLine == QStringList{onlyName});
        // Only the end marker gives the list a heading and shows it.
        check(lists.headings == headingsBefore || line.startsWith(QLatin1String("[off]")));
        if (!isMarker(line)) {
            lists.sources.append(line);
        }
    }
    return 0;
}
