#pragma once

#include <QObject>
#include <QPointer>

#include "room/picture_directory.h"
#include "room/picture_window.h"

namespace tavolin {

class Session;

// The current room's picture window: made when first needed, brought up for each room that
// has a picture (beside the main window, which keeps the keyboard), closed or shown again from
// View > Picture, whose check mark it keeps.
class PictureControl : public QObject {
    Q_OBJECT
public:
    // The window opens over `owner`.
    PictureControl(Session& session, QWidget& owner);
    ~PictureControl() override;

    Form3* window() const { return Form3_; }

    // Loads the current room's picture into the window and shows it without taking the
    // keyboard; true when there was one.
    bool LoadRoomPicture();
    // View > Picture: closes the window while it is marked, shows the picture otherwise, with
    // the focus in it.
    void ViewPictureClicked();
    // The Picture button: shows the picture and leaves the focus in it.
    void showPicture();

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
    // Loads the current room's picture into the window; true when there was one.
    bool loadPicture();
    void mark(bool marked);

    Session& session_;
    QWidget& owner_;
    QPointer<Form3> Form3_;
    PictureDirectory pictures_;
    bool PictureAutoShow = true;
    bool marked_ = false;
};

}  // namespace tavolin
