// The reading of "who" and "WHO" replies on any lines: no name and no heading ever comes from a
// marker line, marker lines are never shown while a reply is read, every name is text of the
// line it was cut from (or, in the table, the first word of the line before), the status keeps
// its "Status: " and the scan of a line always moves on (a stuck scan runs into the fuzzer's
// time limit). No name of a room list carries the sentence's final full stop, and a list of one
// name gives that name.
//
// On a server that does not mark its replies, a reply begins with the request, and ends only at
// the table's closing line, at the first line without a sentence after a room list's sentences
// (which is no part of the reply), or in a quiet spell.
//
// The input is lines ended by LF. A line that begins with byte 1 stands for the player asking:
// its second byte picks "who" or "WHO", a button or typing, and a server that marks its replies
// or not, and the rest names the room the player is in. A line that begins with byte 2 stands
// for a second passing; its second byte says whether anything came in it.
#include <algorithm>
#include <cstdint>

#include "fuzz_check.h"
#include "players/player_list_reader.h"
#include "receive_recorder.h"

namespace {

using namespace tavolin;

bool isMarker(QStringView line) {
    return line.startsWith(QLatin1String("[on]")) || line.startsWith(QLatin1String("[off]"));
}

using testing::ReceiveRecorder;

// The names a line added to the lists: what each list gained at its end. Empty when the line
// emptied the lists instead, as a reply's beginning does; `emptied` tells which.
QList<std::pair<PlayerList, QString>> added(const PlayerLists& before, const PlayerLists& after,
                                            bool& emptied) {
    QList<std::pair<PlayerList, QString>> names;
    emptied = false;
    for (std::size_t i = 0; i < after.names.size(); ++i) {
        const QStringList& was = before.names[i];
        const QStringList& is = after.names[i];
        if (is.size() < was.size() || is.mid(0, was.size()) != was) {
            emptied = true;
            continue;
        }
        for (qsizetype n = was.size(); n < is.size(); ++n) {
            names.append({static_cast<PlayerList>(i), is[n]});
        }
    }
    if (emptied) {
        names.clear();
    }
    return names;
}

// The one name a room-list line must give: the line starts with a sentence followed by a space
// and holds no separator in what follows it, less the final full stop. Empty when the line is
// not of that form.
QString onlyListedName(const QString& line) {
    if (line.contains(QLatin1String("no sleepers"))) {
        return {};
    }
    const QStringList& sentences = PlayerListReader::WhoSentences();
    const auto sentence = std::find_if(sentences.begin(), sentences.end(),
                                       [&](const QString& text) { return line.contains(text); });
    // "The only puppet here is" and the four list sentences name the players after them.
    constexpr qsizetype FirstSentenceBeforeNames = 3;
    if (sentence == sentences.end() || sentence - sentences.begin() < FirstSentenceBeforeNames ||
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
    ReceiveRecorder sink;
    PlayerListReader reader(sink);
    QString roomName;
    int pending = 0;
    // The lines read since the lists were last emptied, none of them a marker line.
    QStringList sources;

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
            // The buttons start the count afresh and owe a reply; a typed request leaves the
            // count as it was.
            const bool button = bytes.size() > 1 && (bytes[1] & 2) != 0;
            reader.setRepliesMarked(bytes.size() < 2 || (bytes[1] & 4) == 0);
            reader.request(full ? WhoMode::FullList : WhoMode::RoomList, button);
            if (button) {
                ++pending;
            }
            roomName = QString::fromLatin1(bytes.sliced(std::min<qsizetype>(2, bytes.size())));
            if (!reader.repliesMarked()) {
                sources.clear();
            }
            continue;
        }
        if (!bytes.isEmpty() && bytes.front() == '\x02') {
            const WhoMode whoMode = reader.WhoMode();
            const int shownBefore = sink.shownLists;
            const PlayerListReader::LineResult result =
                reader.secondPassed(bytes.size() > 1 && (bytes[1] & 1) != 0, roomName);
            // Only a quiet spell on a server without markers ends a reply.
            check(reader.WhoMode() == whoMode ||
                  (!reader.repliesMarked() && reader.WhoMode() == WhoMode::None));
            check(result.replyOver == (reader.WhoMode() != whoMode));
            check(sink.shownLists == shownBefore || result.replyOver);
            check(!result.shown && !result.passedOn);
            if (result.replyOver && pending > 0) {
                --pending;
            }
            continue;
        }
        if (reader.WhoMode() == WhoMode::None) {
            continue;  // the receive path reads the line as usual
        }
        const QString line = QString::fromLatin1(bytes);
        const WhoMode whoMode = reader.WhoMode();
        const QString onlyName = whoMode == WhoMode::RoomList ? onlyListedName(line) : QString();
        const int shownBefore = sink.shownLists;
        const qsizetype statusesBefore = sink.statuses.size();
        const PlayerLists before = reader.lists();

        const PlayerListReader::LineResult result = reader.ParseWhoLine(line, roomName);

        bool emptied = false;
        const auto names = added(before, reader.lists(), emptied);
        check(!result.shown || !isMarker(line));
        check(reader.WhoMode() == whoMode || reader.WhoMode() == WhoMode::None);
        check(!result.replyOver || reader.WhoMode() == WhoMode::None);
        // A line passed on is no part of a room list, which it ended after its sentences.
        check(!result.passedOn || (result.replyOver && !result.shown && !reader.repliesMarked() &&
                                   whoMode == WhoMode::RoomList && onlyName.isEmpty()));
        check(reader.repliesMarked() || whoMode != WhoMode::FullList ||
              !PlayerListReader::isTableEnd(line) || line.contains(QLatin1String("no sleepers")) ||
              reader.WhoMode() == WhoMode::None);
        if (result.replyOver && pending > 0) {
            --pending;
        }
        check(reader.WhoLineCount() >= 0 && reader.WhoLineCount() <= 5);
        check(names.size() <= line.size() / 2 + 1);
        check(!emptied || line.startsWith(QLatin1String("[on]")) ||
              line.startsWith(QLatin1String("who"), Qt::CaseInsensitive));
        QStringList namesForLine;
        for (const auto& entry : names) {
            const PlayerList list = entry.first;
            const QString& name = entry.second;
            namesForLine.append(name);
            check(!isMarker(line));
            if (whoMode == WhoMode::FullList) {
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
        check(onlyName.isEmpty() || namesForLine == QStringList{onlyName});
        for (qsizetype i = statusesBefore; i < sink.statuses.size(); ++i) {
            check(sink.statuses[i].startsWith(QLatin1String("Status: ")));
        }
        // Only the end marker gives the list a heading and shows it, or, on a server without
        // markers, the table's closing line or the line after a room list.
        check(sink.shownLists == shownBefore || line.startsWith(QLatin1String("[off]")) ||
              (!reader.repliesMarked() && (result.passedOn || PlayerListReader::isTableEnd(line))));
        if (sink.shownLists != shownBefore) {
            const QString inRoom =
                QStringLiteral("The Players in ") + roomName + QStringLiteral(" are:");
            const QString fullList = QString::number(sink.lists[PlayerList::Awake].size()) +
                                     QStringLiteral(" Active Player(s)");
            check(sink.heading == (whoMode == WhoMode::FullList ? fullList
                                   : roomName.isEmpty() ? QStringLiteral("The players here are:")
                                                        : inRoom));
        }
        if (emptied) {
            sources.clear();
        }
        if (!isMarker(line)) {
            sources.append(line);
        }
    }
    return 0;
}
