#pragma once

#include <QString>

#include "app/shared_state.h"

namespace tavolin {

// The four lists of the player list window.
enum class PlayerList { Awake, Idle, Asleep, Puppet };

// What the reply reading needs of the player list window and the status field; the main
// window implements it, tests record it.
class PlayerListSink {
public:
    virtual ~PlayerListSink() = default;
    // Empties the four lists.
    virtual void clearPlayerLists() = 0;
    virtual void addPlayer(PlayerList list, const QString& name) = 0;
    virtual int playerCount(PlayerList list) = 0;
    virtual void setPlayerHeading(const QString& heading) = 0;
    // Shows the player list window, not modal.
    virtual void showPlayerList() = 0;
    virtual QString statusText() const = 0;
    virtual void setStatusText(const QString& text) = 0;
};

// Reads the server's replies to "who" (sentences naming the players in the room) and "WHO" (a
// table of every player) into the player list window, one completed line at a time, while a
// request is outstanding (WhoMode not 0).
class PlayerListReader {
public:
    PlayerListReader(SharedState& state, PlayerListSink& sink);

    // Reads one line of the reply; returns whether the line is still to be shown.
    bool ParseWhoLine(const QString& line);

private:
    // The number of the first WhoSentences entry the line holds, 0 for none; counts the
    // lines without one and gives up on the reply at the sixth.
    int FindWhoSentence(const QString& line);
    void AddWhoName(int sentenceNo);
    void cutNames(const QString& line, int sentenceNo);
    void blinkStatus();
    bool ParseFullWhoLine(const QString& line);
    void endReply();
    // The reply is taken to be over or lost: the request ends without showing the window.
    void giveUp();

    SharedState& state_;
    PlayerListSink& sink_;
};

}  // namespace tavolin
