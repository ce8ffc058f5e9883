#pragma once

#include <QString>
#include <QStringView>
#include <optional>

#include "players/player_list_reader.h"

namespace tavolin {

class LineSender;

// The player lists the session asks the server for: from the Players and Full Who buttons, or
// typed as "who" (the room's) and "WHO" (everyone's). A request that reached the server has its
// reply read as a list; one that went to a modem's commands asks for nothing.
class PlayerListRequests {
public:
    PlayerListRequests(LineSender& sender, PlayerListReader& reader);

    // The list a typed line asks for, if it is a request: its letters' case matters.
    static std::optional<tavolin::WhoMode> typedRequest(QStringView line);
    // The command that asks for the list of `mode`.
    static QString command(tavolin::WhoMode mode);

    // Asks for the list of `mode` as the buttons do, one answer owed for it; true when the
    // request reached the server.
    bool ask(tavolin::WhoMode mode);
    // The typed request for `mode` reached the server.
    void typedSent(tavolin::WhoMode mode);
    // No list is owed any more: the call ended.
    void cancel();
    // The line was lost: no list is owed, and the count of stray lines starts again.
    void lineLost();

private:
    LineSender& sender_;
    PlayerListReader& reader_;
};

}  // namespace tavolin
