/*
 * Loads the current room's picture into one reused window and keeps the check mark in step with
 * it. Both ways of showing go through LoadRoomPicture, and the window's own signals clear the
 * mark.
 */
#include "session/picture_control.h"

#include "session/session.h"

namespace tavolin {

PictureControl::PictureControl(const Session& session, QWidget& owner)
    : session_(session), owner_(owner) {}

void PictureControl::mark(bool marked) {
    marked_ = marked;
    emit markChanged(marked);
}

Form3& PictureControl::openPictureWindow() {
    // The QPointer turns null if the window is deleted, so the next call makes and connects a new
    // one.
    if (!Form3_) {
        Form3_ = new Form3(&owner_);
        connect(Form3_, &Form3::closing, this, [this] {
            mark(false);
            emit closed();
        });
        connect(Form3_, &Form3::lostFocusToProgram, this, [this] {
            mark(false);
            emit leftForProgram();
        });
    }
    return *Form3_;
}

bool PictureControl::LoadRoomPicture() {
    const QImage picture = pictures_.load(session_.PicturePath(), session_.RoomRef());
    Form3& window = openPictureWindow();
    // Set before the null check, so an open window is also told of a room without a picture.
    window.setPicture(picture, session_.RoomName());
    if (picture.isNull()) {
        emit pictureFound(false);
        return false;
    }
    if (PictureAutoShow) {
        window.present();
        mark(true);
    }
    emit pictureFound(true);
    return true;
}

void PictureControl::ViewPictureClicked() {
    if (marked_) {
        if (Form3_) {
            Form3_->close();
        }
        // Clears the mark even when no window is left to report its closing.
        mark(false);
        return;
    }
    if (LoadRoomPicture()) {
        if (!PictureAutoShow) {
            openPictureWindow().present();
        }
        mark(true);
    }
}

void PictureControl::showPicture() {
    if (LoadRoomPicture()) {
        mark(true);
        openPictureWindow().present();
    }
}

}  // namespace tavolin
