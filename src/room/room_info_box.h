#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace tavolin {

// Opens the "ROOM INFO" box over `parent`, not waiting for it; it deletes itself when closed.
QMessageBox* openRoomInfo(QWidget* parent, const QString& roomName, qint64 roomRef);

}  // namespace tavolin
