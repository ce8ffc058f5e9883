#include "session/tag_reader.h"

#include <algorithm>

namespace tavolin {

namespace {

constexpr qint64 MaxRoomRef = 999'999'999'999'999'999;

// The leading whole number of `text`; 0 when it does not start with digits.
qint64 leadingNumber(QStringView text) {
    qsizetype i = 0;
    qint64 value = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        if (value > MaxRoomRef / 10) {
            return MaxRoomRef;
        }
        value = value * 10 + (text[i].unicode() - '0');
    }
    return value;
}

}  // namespace

TagReader::TagReader(LagMeter& lag, TagSink& sink) : lag_(lag), sink_(sink), playerList_(sink) {}

const QString& TagReader::UnknownCommandAnswer() {
    static const QString answer = QStringLiteral("Huh?  (Type \"help\" for help.)");
    return answer;
}

void TagReader::setUpSent() {
    // Two set-up lines set the markers; a server without them answers each as unknown.
    setUpAnswersOwed_ = 2;
    setUpQuietSeconds_ = 0;
    lag_.startMeasuring();
    playerList_.setRepliesMarked(true);
}

void TagReader::secondPassed(bool received) {
    if (setUpAnswersOwed_ > 0) {
        setUpQuietSeconds_ = received ? 0 : setUpQuietSeconds_ + 1;
        if (setUpQuietSeconds_ >= SetUpQuietSeconds) {
            setUpAnswersOwed_ = 0;
        }
    }
    if (playerList_.secondPassed(received, RoomName_).replyOver) {
        lag_.answerOneReply();
    }
}

bool TagReader::readLine(const QString& line) {
    if (setUpAnswersOwed_ > 0 && readSetUpAnswer(line)) {
        return false;
    }
    if (playerList_.WhoMode() != WhoMode::None) {
        const PlayerListReader::LineResult result = playerList_.ParseWhoLine(line, RoomName_);
        if (result.replyOver) {
            lag_.answerOneReply();
        }
        if (!result.passedOn) {
            return result.shown;
        }
    }
    return readTag(line);
}

bool TagReader::readSetUpAnswer(const QString& line) {
    if (line == UnknownCommandAnswer()) {
        // The first such answer tells; the second is hidden as well.
        --setUpAnswersOwed_;
        if (playerList_.repliesMarked()) {
            lag_.stopMeasuring();
            playerList_.setRepliesMarked(false);
            sink_.repliesUnmarked();
        }
        return true;
    }
    // A marker shows that the server marks its replies; it is read as usual.
    if (line.startsWith(QLatin1String("[on]")) || line.startsWith(QLatin1String("[off]"))) {
        setUpAnswersOwed_ = 0;
    }
    return false;
}

bool TagReader::readTag(const QString& line) {
    // Every tag begins with "[": most lines are ruled out by their first character.
    if (line.isEmpty() || line.front() != QLatin1Char('[')) {
        return true;
    }
    if (line.startsWith(QLatin1String("[on]"))) {
        sink_.answerReceived(lag_.answerOneReply());
        return false;
    }
    if (line.startsWith(QLatin1String("[off]"))) {
        return false;
    }
    if (line.startsWith(QLatin1String("[vyrt]"))) {
        readRoomLine(line);
        sink_.roomLineRead(RoomRef_, RoomName_);
        return false;
    }
    return true;
}

void TagReader::readRoomLine(const QString& line) {
    // "[vyrt] #" is followed by the room's number, a space and its name.
    constexpr qsizetype numberStart = 8;
    const qsizetype space = line.indexOf(QLatin1Char(' '), numberStart);
    if (space < 0) {
        RoomRef_ = leadingNumber(QStringView(line).mid(std::min(numberStart, line.size())));
        RoomName_.clear();
        return;
    }
    RoomRef_ = leadingNumber(QStringView(line).mid(numberStart, space - numberStart));
    RoomName_ = line.mid(space + 1);
}

}  // namespace tavolin
