#include "players/player_list_reader.h"

#include <algorithm>

#include "serial/status_texts.h"

namespace tavolin {

namespace {

const QString OnLine = status_text::onLine();
const QString GettingInfo = status_text::gettingPlayerInfo();
const QString StatusPrefix = status_text::prefix();

// Sentence numbers of the room list, as WhoSentences orders them.
enum Sentence {
    NoSentence = 0,
    OnlyOneAwake = 1,
    IsIdle = 2,
    IsAsleep = 3,
    OnlyPuppet = 4,
    PlayersAwake = 5,
    Idlers = 6,
    Sleepers = 7,
    Puppets = 8,
};

// Lines without a sentence a room list may bring before the reply counts as lost.
constexpr int RoomListStrayLines = 5;
// The table's heading and first player line add nothing: each line's first word is added when
// the line after it arrives.
constexpr int FullListHeadingLines = 2;
// Lines the table may count without a player, its first two included; the next line that
// follows one without a first word counts it as lost.
constexpr int FullListStrayLines = 5;
// The growing status text starts again after this many names.
constexpr int StatusGrowthCycle = 22;

}  // namespace

const QStringList& PlayerListReader::WhoSentences() {
    static const QStringList sentences = {QStringLiteral("You are the only one awake here."),
                                          QStringLiteral("is idle here."),
                                          QStringLiteral("is asleep here."),
                                          QStringLiteral("The only puppet here is"),
                                          QStringLiteral("The players awake here are"),
                                          QStringLiteral("The idlers here are"),
                                          QStringLiteral("The sleepers here are"),
                                          QStringLiteral("The puppets here are")};
    return sentences;
}

PlayerListReader::PlayerListReader(PlayerListSink& sink) : sink_(sink) {}

void PlayerListReader::request(tavolin::WhoMode mode, bool freshCount) {
    WhoMode_ = mode;
    blinkDark_ = false;
    if (freshCount) {
        WhoLineCount_ = 0;
    }
    if (!repliesMarked_ && mode != WhoMode::None) {
        beginReply();
        // The second the request went out in counts as one in which something came.
        quietSeconds_ = -1;
    }
}

void PlayerListReader::setRepliesMarked(bool marked) {
    repliesMarked_ = marked;
    if (!marked && WhoMode_ != WhoMode::None) {
        beginReply();
    }
}

void PlayerListReader::beginReply() {
    fullListName_.clear();
    WhoLineCount_ = 0;
    lists_ = {};
    sentenceRead_ = false;
    quietSeconds_ = 0;
}

bool PlayerListReader::isTableEnd(const QString& line) {
    // A count, "player" or "players", "is" or "are", "connected.", and anything after.
    qsizetype at = 0;
    while (at < line.size() && line[at] >= u'0' && line[at] <= u'9') {
        ++at;
    }
    if (at == 0) {
        return false;
    }
    const QStringView rest = QStringView(line).sliced(at);
    for (const char* form : {" player is connected.", " player are connected.",
                             " players is connected.", " players are connected."}) {
        if (rest.startsWith(QLatin1String(form))) {
            return true;
        }
    }
    return false;
}

PlayerListReader::LineResult PlayerListReader::secondPassed(bool received,
                                                            const QString& roomName) {
    LineResult result;
    if (repliesMarked_ || WhoMode_ == WhoMode::None) {
        return result;
    }
    if (received) {
        quietSeconds_ = 0;
        return result;
    }
    if (++quietSeconds_ < QuietSeconds) {
        return result;
    }
    // The reply is taken as read when it gave anything; otherwise it is lost.
    const bool read =
        WhoMode_ == WhoMode::FullList ? !lists_[PlayerList::Awake].isEmpty() : sentenceRead_;
    if (read) {
        endReply(roomName);
        result.replyOver = true;
    } else {
        giveUp(result);
    }
    return result;
}

void PlayerListReader::cancel() {
    WhoMode_ = WhoMode::None;
    WhoLineCount_ = 0;
}

PlayerListReader::LineResult PlayerListReader::ParseWhoLine(const QString& line,
                                                            const QString& roomName) {
    LineResult result;
    quietSeconds_ = 0;
    if (line.isEmpty()) {
        result.shown = true;
        return result;
    }
    if (line.contains(QLatin1String("no sleepers"))) {
        return result;
    }
    // The answer marker starts a reply, and so does a line that begins with "who" in any case.
    if (line.startsWith(QLatin1String("[on]")) ||
        line.startsWith(QLatin1String("who"), Qt::CaseInsensitive)) {
        beginReply();
        return result;
    }
    if (line.startsWith(QLatin1String("[off]"))) {
        endReply(roomName);
        result.replyOver = true;
        return result;
    }
    if (WhoMode_ == WhoMode::FullList) {
        result = ParseFullWhoLine(line);
        // Without an end marker the table's own closing line ends it.
        if (!repliesMarked_ && WhoMode_ == WhoMode::FullList && isTableEnd(line)) {
            result.shown = false;
            endReply(roomName);
            result.replyOver = true;
        }
        return result;
    }
    // Without an end marker, the first line without a sentence after the sentences ends the
    // reply, and is no part of it.
    if (!repliesMarked_ && sentenceRead_) {
        const QStringList& sentences = WhoSentences();
        if (std::none_of(sentences.begin(), sentences.end(),
                         [&](const QString& sentence) { return line.contains(sentence); })) {
            endReply(roomName);
            result.replyOver = true;
            result.passedOn = true;
            return result;
        }
    }
    const int sentenceNo = FindWhoSentence(line, result);
    if (sentenceNo == NoSentence) {
        result.shown = true;
        return result;
    }
    sentenceRead_ = true;
    cutNames(line, sentenceNo);
    blinkStatus();
    return result;
}

int PlayerListReader::FindWhoSentence(const QString& line, LineResult& result) {
    const QStringList& sentences = WhoSentences();
    for (qsizetype n = 0; n < sentences.size(); ++n) {
        if (line.contains(sentences[n])) {
            return static_cast<int>(n) + 1;
        }
    }
    if (WhoLineCount_ < RoomListStrayLines) {
        ++WhoLineCount_;
    } else {
        giveUp(result);
    }
    return NoSentence;
}

void PlayerListReader::cutNames(const QString& line, int sentenceNo) {
    const qsizetype length = line.size();
    const qsizetype sentenceLength = WhoSentences()[sentenceNo - 1].size();
    switch (sentenceNo) {
        case OnlyOneAwake:
            return;
        case IsIdle:
        case IsAsleep: {
            // One name, after five characters at the start of the line.
            constexpr qsizetype nameStart = 5;
            const qsizetype space = line.indexOf(QLatin1Char(' '), nameStart);
            AddWhoName(sentenceNo, line.mid(nameStart, std::max<qsizetype>(0, space - nameStart)));
            return;
        }
        default:
            break;
    }
    // The sentence's final full stop belongs to no name.
    const qsizetype namesEnd = line.endsWith(QLatin1Char('.')) ? length - 1 : length;
    if (sentenceNo == OnlyPuppet) {
        // One name: the rest of the line after the sentence and one space.
        const qsizetype nameStart = sentenceLength + 1;
        if (namesEnd > nameStart) {
            AddWhoName(sentenceNo, line.mid(nameStart, namesEnd - nameStart));
        }
        return;
    }
    // "A, B, and C.": names end at each ", "; the last one follows "and ". A list of one name
    // has no separator and no "and ".
    qsizetype scan = sentenceLength + 1;
    bool afterSeparator = false;
    while (scan < namesEnd) {
        qsizetype end = line.indexOf(QLatin1String(", "), scan);
        if (end < 0) {
            if (afterSeparator) {
                scan += 4;
            }
            end = namesEnd;
        }
        if (end > scan) {
            AddWhoName(sentenceNo, line.mid(scan, end - scan));
        }
        // Past the separator even when no name stood before it, so the scan always moves on.
        scan = end + 2;
        afterSeparator = true;
    }
}

void PlayerListReader::AddWhoName(int sentenceNo, const QString& ListName) {
    switch (sentenceNo) {
        case PlayersAwake:
            lists_[PlayerList::Awake] << ListName;
            break;
        case IsIdle:
        case Idlers:
            lists_[PlayerList::Idle] << ListName;
            break;
        case IsAsleep:
        case Sleepers:
            lists_[PlayerList::Asleep] << ListName;
            break;
        case OnlyPuppet:
        case Puppets:
            lists_[PlayerList::Puppet] << ListName;
            break;
        default:
            break;
    }
}

void PlayerListReader::blinkStatus() {
    blinkDark_ = !blinkDark_;
    sink_.setStatusText(blinkDark_ ? StatusPrefix : GettingInfo);
}

PlayerListReader::LineResult PlayerListReader::ParseFullWhoLine(const QString& line) {
    LineResult result;
    const auto names = static_cast<int>(lists_[PlayerList::Awake].size());
    sink_.setStatusText(GettingInfo.first(names % StatusGrowthCycle + StatusPrefix.size()));
    if (WhoLineCount_ < FullListHeadingLines) {
        ++WhoLineCount_;
    } else if (!fullListName_.isEmpty()) {
        // Each line's first word is added when the next line shows it was a player's.
        lists_[PlayerList::Awake] << fullListName_;
    } else if (WhoLineCount_ < FullListStrayLines) {
        ++WhoLineCount_;
        result.shown = true;
    } else {
        giveUp(result);
    }
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    fullListName_ = space >= 1 ? line.first(space) : QString();
    return result;
}

void PlayerListReader::endReply(const QString& roomName) {
    sink_.setStatusText(OnLine);
    if (WhoMode_ == WhoMode::FullList) {
        lists_.heading =
            QString::number(lists_[PlayerList::Awake].size()) + QStringLiteral(" Active Player(s)");
    } else if (roomName.isEmpty()) {
        lists_.heading = QStringLiteral("The players here are:");
    } else {
        lists_.heading = QStringLiteral("The Players in ") + roomName + QStringLiteral(" are:");
    }
    WhoMode_ = WhoMode::None;
    sink_.playerListsRead(lists_);
}

void PlayerListReader::giveUp(LineResult& result) {
    result.replyOver = true;
    WhoMode_ = WhoMode::None;
    sink_.setStatusText(OnLine);
    lists_.heading.clear();
    sink_.playerListsRead(lists_);
}

}  // namespace tavolin
