#include "session/receive_path.h"

#include <cstring>

namespace tavolin {

namespace {

bool isPrintable(char c) {
    return c >= ' ' && c <= '~';
}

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

ReceivePath::ReceivePath(LagMeter& lag, ReceiveSink& sink)
    : lag_(lag), sink_(sink), playerList_(sink) {}

void ReceivePath::feed(QByteArrayView bytes, bool sessionReady) {
    // A slow line brings a byte per event: a plain one joins the line, or before the session is
    // ready it is shown at once, in the one-character text shown before if the sink let go of it.
    if (bytes.size() == 1 && isPrintable(bytes.front()) &&
        lineLength_ + openRowLength_ + 1 < MaxLineLength) {
        if (!sessionReady && lineLength_ == 0 && line_.size() == 1 && line_.isDetached()) {
            line_.data()[0] = QLatin1Char(bytes.front());
            sink_.showLine(line_, false);
            ++openRowLength_;
            return;
        }
        LineBuffer_[static_cast<std::size_t>(lineLength_++)] = bytes.front();
    } else {
        filter(bytes, sessionReady);
    }
    // Before the session is ready whatever arrived is shown at once, even without a line end.
    if (!sessionReady && lineLength_ > 0) {
        completeLine(false, sessionReady);
    }
}

void ReceivePath::filter(QByteArrayView bytes, bool sessionReady) {
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const char c = data[i];
        if (isPrintable(c)) {
            // Take the whole run of plain characters at once, up to the line length bound.
            const qsizetype room = MaxLineLength - (lineLength_ + openRowLength_);
            const qsizetype stop = std::min(size, i + room);
            qsizetype end = i + 1;
            while (end < stop && isPrintable(data[end])) {
                ++end;
            }
            std::memcpy(LineBuffer_.get() + lineLength_, data + i,
                        static_cast<std::size_t>(end - i));
            lineLength_ += end - i;
            i = end;
        } else {
            ++i;
            if (c == '\t') {
                std::memset(LineBuffer_.get() + lineLength_, ' ', 8);
                lineLength_ += 8;
            } else if (c == '\r') {
                completeLine(true, sessionReady);
                continue;
            }
        }
        if (lineLength_ + openRowLength_ >= MaxLineLength) {
            completeLine(true, sessionReady);
        }
    }
}

void ReceivePath::completeLine(bool lineEnd, bool sessionReady) {
    // The text goes into the storage of the line before, unless the sink kept that; large storage
    // is let go, so that a row holding a short line never keeps the room of a long one.
    constexpr qsizetype ReusedCapacity = 256;
    if (line_.capacity() > ReusedCapacity) {
        line_ = QString();
    }
    line_ = QLatin1StringView(LineBuffer_.get(), lineLength_);
    lineLength_ = 0;
    const bool show = sessionReady ? CheckTags(line_) : true;
    if (!show || (!lineEnd && line_.isEmpty())) {
        return;
    }
    sink_.showLine(line_, lineEnd);
    openRowLength_ = lineEnd ? 0 : openRowLength_ + line_.size();
}

bool ReceivePath::CheckTags(const QString& line) {
    if (playerList_.WhoMode() != WhoMode::None) {
        const PlayerListReader::LineResult result = playerList_.ParseWhoLine(line, RoomName_);
        if (result.replyOver) {
            lag_.answerOneReply();
        }
        return result.shown;
    }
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

void ReceivePath::readRoomLine(const QString& line) {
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
