/*
 * Carries out what the picture logic in showing_ asks for, on a window made only when the first
 * picture is loaded. Signals from showing_ fill, show or close that window, and the window's own
 * signals go back through windowLeft before they are passed on to the outside.
 */
#include "room/picture_control.h"

namespace tavolin {

PictureControl::PictureControl(PictureShowing::CurrentRoom currentRoom, KeepPlace keepPlace,
                               QWidget& owner)
    : owner_(owner), keepPlace_(std::move(keepPlace)), showing_(std::move(currentRoom)) {
    connect(&showing_, &PictureShowing::markChanged, this, &PictureControl::markChanged);
    connect(&showing_, &PictureShowing::pictureFound, this, &PictureControl::pictureFound);
    connect(&showing_, &PictureShowing::pictureLoaded, this,
            [this](const QImage& picture, const QString& roomName) {
                openPictureWindow().setPicture(picture, roomName);
            });
    // Counts on pictureLoaded having come first, as only that makes the window.
    connect(&showing_, &PictureShowing::showWanted, this, [this](bool withFocus) {
        if (withFocus) {
            Form3_->present();
        } else {
            Form3_->showWithoutFocus();
        }
    });
    connect(&showing_, &PictureShowing::closeWanted, this, [this] {
        if (Form3_) {
            Form3_->close();
        }
    });
}

PictureControl::~PictureControl() {
    // Going before whoever keeps its place, the window can still tell where the player left it.
    delete Form3_.data();
}

Form3& PictureControl::openPictureWindow() {
    // The QPointer turns null once a window is deleted, so the next picture gets a new one, placed
    // and connected afresh.
    if (!Form3_) {
        Form3_ = new Form3(&owner_);
        keepPlace_(*Form3_);
        connect(Form3_, &Form3::closing, this, [this] {
            showing_.windowLeft();
            emit closed();
        });
        connect(Form3_, &Form3::lostFocusToProgram, this, [this] {
            showing_.windowLeft();
            emit leftForProgram();
        });
    }
    return *Form3_;
}

}  // namespace tavolin
