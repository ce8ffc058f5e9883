#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

#include "players/player_list_reader.h"
#include "serial/line_sender.h"
#include "session/clock_and_lag.h"

namespace tavolin {

// What the receive path hands on: the session implements it, tests record it. What a
// player-list reply gives comes through the PlayerListSink part.
class ReceiveSink : public PlayerListSink {
public:
    virtual ~ReceiveSink() = default;
    // Show `text` at the end of the output box, with a line end when a carriage return (or the
    // line length bound) completed it, and log it.
    virtual void showLine(const QString& text, bool lineEnd) = 0;
    // The server began its answer to a command; `lagSeconds` is the wait it ended (0 if none).
    virtual void answerReceived(int lagSeconds) = 0;
    // A room line moved the player to the room `RoomRef` named `RoomName`.
    virtual void roomLineRead(qint64 RoomRef, const QString& RoomName) = 0;
};

// Turns the bytes from the serial line into shown lines and the server's tagged lines.
// Feeding a stream in one piece or in any number of pieces gives the same result.
class ReceivePath {
public:
    // A line that never brings its carriage return is shown once it is this long.
    static constexpr qsizetype MaxLineLength = tavolin::MaxLineLength;

    // `lag` counts the answers owed; every answer the server begins takes one off.
    ReceivePath(LagMeter& lag, ReceiveSink& sink);

    // Everything one received-data event brought. `sessionReady` is read for the whole call.
    void feed(QByteArrayView bytes, bool sessionReady);

    // The filtered text of the line not yet completed.
    QByteArray LineBuffer() const { return QByteArray(LineBuffer_.get(), lineLength_); }

    // The room the last room line named.
    qint64 RoomRef() const { return RoomRef_; }
    const QString& RoomName() const { return RoomName_; }

    PlayerListReader& playerList() { return playerList_; }
    const PlayerListReader& playerList() const { return playerList_; }

private:
    // A tab may take the line up to 7 characters past the bound before it is completed.
    static constexpr qsizetype LineCapacity = MaxLineLength + 8;

    // Filters `bytes` into the line, completing it at each carriage return and at the bound.
    void filter(QByteArrayView bytes, bool sessionReady);
    void completeLine(bool lineEnd, bool sessionReady);
    // Handles marker, room and player-list lines; returns whether the line is shown.
    bool CheckTags(const QString& line);
    void readRoomLine(const QString& line);

    LagMeter& lag_;
    ReceiveSink& sink_;
    qint64 RoomRef_ = 0;
    QString RoomName_;
    PlayerListReader playerList_;
    // Taken once at its greatest size: a byte costs a copy, not a call into QByteArray, also
    // when the line brings its bytes one event at a time.
    std::unique_ptr<char[]> LineBuffer_ = std::make_unique<char[]>(LineCapacity);
    qsizetype lineLength_ = 0;
    // The completed line as the sink gets it.
    QString line_;
    // Characters already shown on the box's open row (text shown before a line end came).
    qsizetype openRowLength_ = 0;
};

}  // namespace tavolin
