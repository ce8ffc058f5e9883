/*
 * Turns room changes, the picture commands and the window's departure into signals, touching no
 * window itself. The picture is loaded anew on each way to showing it, and goes out before the
 * signal that brings the window up.
 */
#include "room/picture_showing.h"

namespace tavolin {

PictureShowing::PictureShowing(CurrentRoom currentRoom, QObject* parent)
    : QObject(parent), currentRoom_(std::move(currentRoom)) {}

void PictureShowing::mark(bool marked) {
    marked_ = marked;
    emit markChanged(marked);
}

bool PictureShowing::loadPicture() {
    const PictureRoom room = currentRoom_();
    const QImage picture = pictures_.load(room.picturePath, room.roomRef);
    emit pictureLoaded(picture, room.roomName);
    emit pictureFound(!picture.isNull());
    return !picture.isNull();
}

bool PictureShowing::roomChanged() {
    // Without a picture the mark keeps its state; the null image already sent empties the window.
    if (!loadPicture()) {
        return false;
    }
    emit showWanted(false);
    mark(true);
    return true;
}

void PictureShowing::viewPictureClicked() {
    if (marked_) {
        emit closeWanted();
        mark(false);
        return;
    }
    showPicture();
}

void PictureShowing::showPicture() {
    if (loadPicture()) {
        mark(true);
        emit showWanted(true);
    }
}

void PictureShowing::windowLeft() {
    mark(false);
}

}  // namespace tavolin
