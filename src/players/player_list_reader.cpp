#include "players/player_list_reader.h"

namespace tavolin {

namespace {

const QString OnLine = QStringLiteral("Status: On Line");
const QString GettingInfo = QStringLiteral("Status: *Getting Player Info*");
const QString StatusPrefix = QStringLiteral("Status: ");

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

PlayerListReader::PlayerListReader(SharedState& state, PlayerListSink& sink)
    : state_(state), sink_(sink) {}

bool PlayerListReader::ParseWhoLine(const QString& line) {
    if (line.isEmpty()) {
        return true;
    }
    if (line.contains(QLatin1String("no sleepers"))) {
        return false;
    }
    // The answer marker starts a reply, and so does a line that begins with "who" in any case.
    if (line.startsWith(QLatin1String("[on]")) ||
        line.startsWith(QLatin1String("who"), Qt::CaseInsensitive)) {
        state_.ListName.clear();
        state_.WhoLineCount = 0;
        sink_.clearPlayerLists();
        return false;
    }
    if (line.startsWith(QLatin1String("[off]"))) {
        endReply();
        return false;
    }
    if (state_.WhoMode == 2) {
        return ParseFullWhoLine(line);
    }
    const int sentenceNo = FindWhoSentence(line);
    if (sentenceNo == NoSentence) {
        return true;
    }
    cutNames(line, sentenceNo);
    blinkStatus();
    return false;
}

int PlayerListReader::FindWhoSentence(const QString& line) {
    for (qsizetype n = 0; n < state_.WhoSentences.size(); ++n) {
        if (line.contains(state_.WhoSentences[n])) {
            return static_cast<int>(n) + 1;
        }
    }
    if (state_.WhoLineCount < RoomListStrayLines) {
        ++state_.WhoLineCount;
    } else {
        giveUp();
    }
    return NoSentence;
}

void PlayerListReader::cutNames(const QString& line, int sentenceNo) {
    const qsizetype length = line.size();
    const qsizetype sentenceLength = state_.WhoSentences[sentenceNo - 1].size();
    switch (sentenceNo) {
        case OnlyOneAwake:
            return;
        case IsIdle:
        case IsAsleep: {
            // One name, after five characters at the start of the line.
            constexpr qsizetype nameStart = 5;
            const qsizetype space = line.indexOf(QLatin1Char(' '), nameStart);
            state_.ListName = line.mid(nameStart, std::max<qsizetype>(0, space - nameStart));
            AddWhoName(sentenceNo);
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
            state_.ListName = line.mid(nameStart, namesEnd - nameStart);
            AddWhoName(sentenceNo);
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
            state_.ListName = line.mid(scan, end - scan);
            AddWhoName(sentenceNo);
        }
        // Past the separator even when no name stood before it, so the scan always moves on.
        scan = end + 2;
        afterSeparator = true;
    }
}

void PlayerListReader::AddWhoName(int sentenceNo) {
    switch (sentenceNo) {
        case PlayersAwake:
            sink_.addPlayer(PlayerList::Awake, state_.ListName);
            break;
        case IsIdle:
        case Idlers:
            sink_.addPlayer(PlayerList::Idle, state_.ListName);
            break;
        case IsAsleep:
        case Sleepers:
            sink_.addPlayer(PlayerList::Asleep, state_.ListName);
            break;
        case OnlyPuppet:
        case Puppets:
            sink_.addPlayer(PlayerList::Puppet, state_.ListName);
            break;
        default:
            break;
    }
}

void PlayerListReader::blinkStatus() {
    sink_.setStatusText(sink_.statusText() == StatusPrefix ? GettingInfo : StatusPrefix);
}

bool PlayerListReader::ParseFullWhoLine(const QString& line) {
    const int names = sink_.playerCount(PlayerList::Awake);
    sink_.setStatusText(GettingInfo.first(names % StatusGrowthCycle + StatusPrefix.size()));
    bool show = false;
    if (state_.WhoLineCount < FullListHeadingLines) {
        ++state_.WhoLineCount;
    } else if (!state_.ListName.isEmpty()) {
        // Each line's first word is added when the next line shows it was a player's.
        sink_.addPlayer(PlayerList::Awake, state_.ListName);
    } else if (state_.WhoLineCount < FullListStrayLines) {
        ++state_.WhoLineCount;
        show = true;
    } else {
        giveUp();
    }
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    state_.ListName = space >= 1 ? line.first(space) : QString();
    return show;
}

void PlayerListReader::endReply() {
    answerOneReply(state_);
    sink_.setStatusText(OnLine);
    if (state_.WhoMode == 2) {
        sink_.setPlayerHeading(QString::number(sink_.playerCount(PlayerList::Awake)) +
                               QStringLiteral(" Active Player(s)"));
    } else if (state_.RoomName.isEmpty()) {
        sink_.setPlayerHeading(QStringLiteral("The players here are:"));
    } else {
        sink_.setPlayerHeading(QStringLiteral("The Players in ") + state_.RoomName +
                               QStringLiteral(" are:"));
    }
    state_.WhoMode = 0;
    sink_.showPlayerList();
}

void PlayerListReader::giveUp() {
    answerOneReply(state_);
    state_.WhoMode = 0;
    sink_.setStatusText(OnLine);
}

}  // namespace tavolin
