#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "session/lag_meter.h"
#include "session/line_decoder.h"
#include "session/tag_reader.h"

namespace tavolin {

// What the receive path hands on: the session implements it, tests record it. The decoder's text
// comes through the LineSink part (`showLine`), what the server's tags tell through the TagSink
// part.
class ReceiveSink : public LineSink, public TagSink {};

// Turns the bytes from the serial line into shown lines and the server's tagged lines: a
// LineDecoder makes lines of the bytes, and once the session is ready a TagReader reads each
// before it is shown. Feeding a stream in one piece or in any number of pieces gives the same
// result.
class ReceivePath {
public:
    static constexpr qsizetype MaxLineLength = LineDecoder::MaxLineLength;
    static constexpr int MaxCombiningMarks = LineDecoder::MaxCombiningMarks;

    // `lag` counts the answers owed; every answer the server begins takes one off.
    ReceivePath(LagMeter& lag, ReceiveSink& sink) : decoder_(sink, &tags_), tags_(lag, sink) {}

    // Everything one received-data event brought. `sessionReady` is read for the whole call.
    void feed(QByteArrayView bytes, bool sessionReady);

    // The set-up lines went out: until the server's answers to them have come, they tell
    // whether it marks its replies.
    void setUpSent() { tags_.setUpSent(); }
    // Whether the set-up's answers are still looked for.
    bool awaitsSetUpAnswers() const { return tags_.awaitsSetUpAnswers(); }
    // One second passed while what came was read. `sessionReady` as for feed(): before the
    // session is ready, a row held back as it may still begin an out-of-band line ("#", "#$",
    // "#$#") is shown once a second has passed with nothing received.
    void secondPassed(bool sessionReady);

    static const QString& UnknownCommandAnswer() { return TagReader::UnknownCommandAnswer(); }
    static constexpr int SetUpQuietSeconds = TagReader::SetUpQuietSeconds;

    QByteArray LineBuffer() const { return decoder_.LineBuffer(); }

    bool utf8Seen() const { return decoder_.utf8Seen(); }
    void resetUtf8Seen() { decoder_.resetUtf8Seen(); }

    void setColours(bool on) { decoder_.setColours(on); }
    bool colours() const { return decoder_.colours(); }
    TextStyle style() const { return decoder_.style(); }
    void resetStyle() { decoder_.resetStyle(); }

    qint64 RoomRef() const { return tags_.RoomRef(); }
    const QString& RoomName() const { return tags_.RoomName(); }

    PlayerListReader& playerList() { return tags_.playerList(); }
    const PlayerListReader& playerList() const { return tags_.playerList(); }

    const LineDecoder& decoder() const { return decoder_; }
    const TagReader& tags() const { return tags_; }

private:
    // The decoder first: the path's address is its own, which the byte-by-byte way in uses.
    LineDecoder decoder_;
    TagReader tags_;
    // Whether anything was received since the last second passed.
    bool receivedThisSecond_ = false;
};

}  // namespace tavolin
