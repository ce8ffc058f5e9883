#pragma once

#include <QString>

namespace tavolin {

// The text of the "ROOM INFO" box: the room's name and number, or that none is known.
QString roomInfoText(const QString& roomName, qint64 roomRef);

}  // namespace tavolin
