#pragma once

#include <QString>

#include "players/player_list_reader.h"
#include "session/lag_meter.h"
#include "session/line_decoder.h"

namespace tavolin {

// What the server's tagged lines tell. What a player-list reply gives comes through the
// PlayerListSink part.
class TagSink : public PlayerListSink {
public:
    // The server began its answer to a command; `lagSeconds` is the wait it ended (0 if none).
    virtual void answerReceived(int lagSeconds) = 0;
    // A room line moved the player to the room `RoomRef` named `RoomName`.
    virtual void roomLineRead(qint64 RoomRef, const QString& RoomName) = 0;
    // The server answered the set-up as one that does not mark where its replies begin and
    // end: no answer can be waited for.
    virtual void repliesUnmarked() = 0;
};

// Reads the server's tags on the lines of a ready session: the set-up's answers, the reply
// markers "[on]" and "[off]" (which tell the lag meter of each answer), the room lines
// "[vyrt] #<number> <name>", and the player-list replies asked for. Tags and the lines a
// player-list reply takes are not shown; every other line is.
class TagReader final : public LineReader {
public:
    // `lag` counts the answers owed; every answer the server begins takes one off.
    TagReader(LagMeter& lag, TagSink& sink);

    // Reads one completed line; returns whether it is shown.
    bool readLine(const QString& line) override;

    // The set-up lines went out: until the server's answers to them have come, they tell
    // whether it marks its replies.
    void setUpSent();
    // Whether the set-up's answers are still looked for.
    bool awaitsSetUpAnswers() const { return setUpAnswersOwed_ > 0; }
    // One second of a ready session passed; `received` says whether anything came in it.
    void secondPassed(bool received);

    // The server's answer to a command it does not know, as it answers the reply markers'
    // set-up lines when it has no such markers.
    static const QString& UnknownCommandAnswer();
    // Seconds without anything received after which answers to the set-up are no longer
    // looked for.
    static constexpr int SetUpQuietSeconds = 5;

    // The room the last room line named.
    qint64 RoomRef() const { return RoomRef_; }
    const QString& RoomName() const { return RoomName_; }

    PlayerListReader& playerList() { return playerList_; }
    const PlayerListReader& playerList() const { return playerList_; }

private:
    // Reads the set-up's answers; returns whether the line was one, to be hidden.
    bool readSetUpAnswer(const QString& line);
    bool readTag(const QString& line);
    void readRoomLine(const QString& line);

    LagMeter& lag_;
    TagSink& sink_;
    qint64 RoomRef_ = 0;
    QString RoomName_;
    PlayerListReader playerList_;
    // The set-up lines the server is still to answer as one without reply markers would.
    int setUpAnswersOwed_ = 0;
    int setUpQuietSeconds_ = 0;
};

}  // namespace tavolin
