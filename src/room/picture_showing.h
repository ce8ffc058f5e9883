#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

#include "room/picture_directory.h"

namespace tavolin {

// The room the player is in, as far as its picture goes.
struct PictureRoom {
    QString picturePath;
    qint64 roomRef = 0;
    QString roomName;
};

// Which picture the current room has, and whether the picture window shows it: each room's
// picture goes to the window as the room changes and is shown without taking the keyboard when
// there is one; View > Picture closes the window while it is marked and shows the picture
// otherwise. The window follows the signals and tells when the player closed it or left it.
class PictureShowing : public QObject {
    Q_OBJECT
public:
    using CurrentRoom = std::function<PictureRoom()>;

    // `currentRoom` is asked for the room each time its picture is loaded.
    explicit PictureShowing(CurrentRoom currentRoom, QObject* parent = nullptr);

    // View > Picture's check mark.
    bool marked() const { return marked_; }

    // The room changed: its picture goes to the window, which shows it without taking the
    // keyboard; true when there was one.
    bool roomChanged();
    // View > Picture: closes the window while it is marked, shows the picture otherwise, with
    // the focus in it.
    void viewPictureClicked();
    // The Picture button: shows the picture with the focus in it.
    void showPicture();
    // The window closed, or another window of the program took the focus from it.
    void windowLeft();

signals:
    // The window is to show `picture` with `roomName` under it; a null picture empties it.
    void pictureLoaded(const QImage& picture, const QString& roomName);
    // Whether the current room has a picture to show.
    void pictureFound(bool found);
    // The window is to come up: with the focus in it, or leaving the keyboard where it is.
    void showWanted(bool withFocus);
    // The window is to close.
    void closeWanted();
    void markChanged(bool marked);

private:
    bool loadPicture();
    void mark(bool marked);

    CurrentRoom currentRoom_;
    PictureDirectory pictures_;
    bool marked_ = false;
};

}  // namespace tavolin
