#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace tavolin {

// The text of the "ROOM INFO" box: the room's name and number, or that none is known.
QString roomInfoText(const QString& roomName, qint64 roomRef);

// Opens the "ROOM INFO" box over `parent`, not waiting for it; it deletes itself when closed.
QMessageBox* openRoomInfo(QWidget* parent, const QString& roomName, qint64 roomRef);

}  // namespace tavolin
