/*
 * Loads the current room's picture into one window and keeps the check mark in step with it. Both
 * ways of showing go through loadPicture(), which makes the window on first use; the window's
 * signals clear the mark again.
 */
#include "session/picture_control.h"

#include "session/kept_places.h"
#include "session/session.h"
#include "settings/window_places.h"

namespace tavolin {

PictureControl::PictureControl(Session& session, QWidget& owner)
    : session_(session), owner_(owner) {}

PictureControl::~PictureControl() {
    // Going before the session, the window can still tell it where the player left it.
    delete Form3_.data();
}

// Emits even when the value is unchanged, as when a second room's picture loads while the first is
// still marked.
void PictureControl::mark(bool marked) {
    marked_ = marked;
    emit markChanged(marked);
}

Form3& PictureControl::openPictureWindow() {
    // Form3_ is a QPointer and turns null when the window is destroyed, so the next call makes and
    // connects a new one.
    if (!Form3_) {
        Form3_ = new Form3(&owner_);
        keepWindowPlace(*Form3_, session_, QLatin1String(window_places::Picture));
        connect(Form3_, &Form3::closing, this, [this] {
            mark(false);
            emit closed();
        });
        // The window stays open but unmarked, so the next ViewPictureClicked() brings it up
        // instead of closing it.
        connect(Form3_, &Form3::lostFocusToProgram, this, [this] {
            mark(false);
            emit leftForProgram();
        });
    }
    return *Form3_;
}

bool PictureControl::loadPicture() {
    const QImage picture = pictures_.load(session_.PicturePath(), session_.RoomRef());
    Form3& window = openPictureWindow();
    window.setPicture(picture, session_.RoomName());
    emit pictureFound(!picture.isNull());
    return !picture.isNull();
}

bool PictureControl::LoadRoomPicture() {
    if (!loadPicture()) {
        return false;
    }
    if (PictureAutoShow) {
        Form3_->showWithoutFocus();
        mark(true);
    }
    return true;
}

void PictureControl::ViewPictureClicked() {
    if (marked_) {
        if (Form3_) {
            Form3_->close();
        }
        mark(false);
        return;
    }
    showPicture();
}

void PictureControl::showPicture() {
    if (loadPicture()) {
        mark(true);
        Form3_->present();
    }
}

}  // namespace tavolin
