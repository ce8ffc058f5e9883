/*
 * Tells the reader which player list to expect. ask() sends the command first and registers the
 * request only if that succeeds; for typed lines, typedRequest() recognises the request and
 * typedSent() registers it.
 */
#include "session/player_list_requests.h"

#include "serial/line_sender.h"

namespace tavolin {

PlayerListRequests::PlayerListRequests(LineSender& sender, PlayerListReader& reader)
    : sender_(sender), reader_(reader) {}

std::optional<WhoMode> PlayerListRequests::typedRequest(QStringView line) {
    // The match is exact: "Who", or "who" with a blank after it, is no request.
    if (line == QLatin1String("who")) {
        return WhoMode::RoomList;
    }
    if (line == QLatin1String("WHO")) {
        return WhoMode::FullList;
    }
    return std::nullopt;
}

QString PlayerListRequests::command(WhoMode mode) {
    return mode == WhoMode::FullList ? QStringLiteral("WHO") : QStringLiteral("who");
}

bool PlayerListRequests::ask(WhoMode mode) {
    if (!sender_.send(command(mode), {.countsAsReply = true})) {
        return false;  // the modem's commands send no list
    }
    reader_.request(mode, true);
    return true;
}

void PlayerListRequests::typedSent(WhoMode mode) {
    reader_.request(mode, false);
}

void PlayerListRequests::cancel() {
    reader_.cancel();
}

void PlayerListRequests::lineLost() {
    reader_.request(WhoMode::None, false);
}

}  // namespace tavolin
