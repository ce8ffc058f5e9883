/*
 * Takes its text from roomInfoText(), so an empty room name still gives a box, and returns that
 * box while it is already showing.
 */
#include "room/room_info_box.h"

#include "room/room_info.h"
#include "ui/message_box.h"

namespace tavolin {

QMessageBox* openRoomInfo(QWidget* parent, const QString& roomName, qint64 roomRef) {
    QMessageBox* box = newMessageBox(QMessageBox::Information, QStringLiteral("ROOM INFO"),
                                     roomInfoText(roomName, roomRef), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("RoomInfoBox"));
    box->open();
    return box;
}

}  // namespace tavolin
