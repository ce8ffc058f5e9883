#include "room/room_info.h"

#include <QMessageBox>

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

QMessageBox* openRoomInfo(QWidget* parent, const QString& roomName, qint64 roomRef) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("ROOM INFO"),
                                roomInfoText(roomName, roomRef), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("RoomInfoBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

}  // namespace tavolin
