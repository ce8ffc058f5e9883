#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace tavolin {

// The four lists of the player list window.
enum class PlayerList { Awake, Idle, Asleep, Puppet };

// Which player list the server was asked for.
enum class WhoMode { None, RoomList /* "who" */, FullList /* "WHO" */ };

// A reply read to its end: the names of each list in the order the server gave them, and the
// heading of the window. The heading is empty when the reply was given up on: the window is
// not shown then.
struct PlayerLists {
    std::array<QStringList, 4> names;
    QString heading;

    QStringList& operator[](PlayerList list) { return names[static_cast<std::size_t>(list)]; }
    const QStringList& operator[](PlayerList list) const {
        return names[static_cast<std::size_t>(list)];
    }
};

// What the reply reading hands on; the session implements it, tests record it.
class PlayerListSink {
public:
    virtual ~PlayerListSink() = default;
    // The status text while the reply is read (it blinks, or grows with the names).
    virtual void setStatusText(const QString& text) = 0;
    // The reply is over: the lists it gave.
    virtual void playerListsRead(const PlayerLists& lists) = 0;
};

// Reads the server's replies to "who" (sentences naming the players in the room) and "WHO" (a
// table of every player) one completed line at a time, while a request is outstanding.
class PlayerListReader {
public:
    // The sentences of a room player-list reply, in matching order.
    static const QStringList& WhoSentences();

    struct LineResult {
        bool shown = false;      // the line is still to be shown
        bool replyOver = false;  // one answer less is owed
        // The line is no part of the reply, which it ended: it is read as any other line.
        bool passedOn = false;
    };

    // Seconds without anything received that end a reply on a server that does not mark it.
    static constexpr int QuietSeconds = 2;

    explicit PlayerListReader(PlayerListSink& sink);

    // A list was asked for; `freshCount` starts the count of stray lines again. On a server that
    // does not mark its replies, the reply begins here.
    void request(tavolin::WhoMode mode, bool freshCount);
    // Whether the server marks the beginning and end of its replies; a reply owed by a server
    // found not to mark them begins at once.
    void setRepliesMarked(bool marked);
    bool repliesMarked() const { return repliesMarked_; }
    // A second passed; `received` says whether anything came in it. On a server that does not
    // mark its replies, a quiet spell ends the reply being read.
    LineResult secondPassed(bool received, const QString& roomName);
    // No list is owed any more.
    void cancel();
    tavolin::WhoMode WhoMode() const { return WhoMode_; }
    int WhoLineCount() const { return WhoLineCount_; }
    // The names read so far of the reply being read.
    const PlayerLists& lists() const { return lists_; }

    // Reads one line of the reply; `roomName` names the room the player is in.
    LineResult ParseWhoLine(const QString& line, const QString& roomName);

    // The closing line of the server's own table, "3 players are connected.  (Max was 5)".
    static bool isTableEnd(const QString& line);

private:
    void beginReply();
    // The number of the first WhoSentences entry the line holds, 0 for none; counts the
    // lines without one and gives up on the reply at the sixth.
    int FindWhoSentence(const QString& line, LineResult& result);
    void AddWhoName(int sentenceNo, const QString& ListName);
    void cutNames(const QString& line, int sentenceNo);
    void blinkStatus();
    LineResult ParseFullWhoLine(const QString& line);
    void endReply(const QString& roomName);
    // The reply is taken to be over or lost: the request ends without showing the window.
    void giveUp(LineResult& result);

    PlayerListSink& sink_;
    tavolin::WhoMode WhoMode_ = WhoMode::None;
    int WhoLineCount_ = 0;
    // The table's first word of the line before, added once the next line shows it was a name.
    QString fullListName_;
    bool blinkDark_ = false;
    PlayerLists lists_;
    bool repliesMarked_ = true;
    // A room list's sentence was read in this reply.
    bool sentenceRead_ = false;
    int quietSeconds_ = 0;
};

}  // namespace tavolin
