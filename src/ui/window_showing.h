#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tavolin {

// Shows a window beside the main one, either as the player asked for it (at the front and
// active) or as the program brings it up on its own, after a reply or a room change: at the
// front but not active, so that the keys go on to where the player was. A platform that
// activates a window as it shows it all the same, before the window is even drawn, has that
// activation handed back at once; a window the player goes to later, by a click or the window
// manager's keys, keeps it.
class WindowShowing : public QObject {
    Q_OBJECT
public:
    // Belongs to `window`.
    explicit WindowShowing(QWidget& window);

    void showActive();
    void showInactive();
    // True from handing an activation back until the window is active again or hidden: the
    // window losing the keyboard meanwhile is none of the player's doing.
    bool handingBack() const { return handingBack_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    // The window that had the keyboard when this one was shown without it; null once this one
    // is drawn, or active.
    QPointer<QWidget> keyboardWindow_;
    bool handingBack_ = false;
};

}  // namespace tavolin
