#include "room/room_info.h"

namespace tavolin {

QString roomInfoText(const QString& roomName, qint64 roomRef) {
    if (roomName.isEmpty()) {
        return QStringLiteral("No information available\nfor this room.");
    }
    // A number that is not negative gets a space where a minus sign would stand.
    const QString number =
        roomRef < 0 ? QString::number(roomRef) : QLatin1Char(' ') + QString::number(roomRef);
    return roomName + QStringLiteral("\nDB Ref: ") + number;
}

}  // namespace tavolin
