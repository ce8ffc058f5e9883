#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace tavolin {

class WindowShowing;

// "PICTURE": the current room's picture stretched to its frame, the room's name under it.
// Modeless; Enter or Esc closes it.
class Form3 : public QWidget {
    Q_OBJECT
public:
    explicit Form3(QWidget* parent = nullptr);

    // Shows `picture` with `roomName` under it; a null picture empties frame and name.
    void setPicture(const QImage& picture, const QString& roomName);
    // Shows the window, not modal, at the front and active: the player asked for it.
    void present();
    // Shows the window, not modal, at the front, leaving the keyboard where it is: the room
    // changed, and the player may be typing on.
    void showWithoutFocus();

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;

signals:
    // The window is closing, however it was closed.
    void closing();
    // Another window of the program became the active one; this one stays open.
    void lostFocusToProgram();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    WindowShowing* showing_ = nullptr;
};

}  // namespace tavolin
