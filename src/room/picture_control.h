#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "room/picture_showing.h"
#include "room/picture_window.h"

namespace tavolin {

// The current room's picture window: made when first needed, brought up for each room that
// has a picture (beside the main window, which keeps the keyboard), closed or shown again from
// View > Picture, whose check mark it keeps.
class PictureControl : public QObject {
    Q_OBJECT
public:
    // Keeps the window where the player leaves it.
    using KeepPlace = std::function<void(QWidget& window)>;

    // The window opens over `owner`; `currentRoom` tells whose picture to load.
    PictureControl(PictureShowing::CurrentRoom currentRoom, KeepPlace keepPlace, QWidget& owner);
    ~PictureControl() override;

    Form3* window() const { return Form3_; }

    // Loads the current room's picture into the window and shows it without taking the
    // keyboard; true when there was one.
    bool LoadRoomPicture() { return showing_.roomChanged(); }
    // View > Picture: closes the window while it is marked, shows the picture otherwise, with
    // the focus in it.
    void ViewPictureClicked() { showing_.viewPictureClicked(); }
    // The Picture button: shows the picture and leaves the focus in it.
    void showPicture() { showing_.showPicture(); }

signals:
    // View > Picture's check mark.
    void markChanged(bool marked);
    // Whether the current room has a picture to show.
    void pictureFound(bool found);
    // The window closed, however it was closed.
    void closed();
    // Another window of the program took the focus; the picture stays open.
    void leftForProgram();

private:
    Form3& openPictureWindow();

    QWidget& owner_;
    KeepPlace keepPlace_;
    QPointer<Form3> Form3_;
    PictureShowing showing_;
};

}  // namespace tavolin
