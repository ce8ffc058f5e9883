#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <optional>

class QWidget;

namespace tavolin {

// Opens a window where the player last left it, when that place can still be reached on a
// screen, and tells where the player moves it. The window's opening at its place and the window
// manager's placing of it, before it is first drawn, are none of the player's moves: only a
// frame that ends up elsewhere while the window is drawn on the screen is. The place is told
// once the moving has stopped, or when the window hides, as it does when it goes.
class KeptPlace : public QObject {
    Q_OBJECT
public:
    using Remember = std::function<void(QPoint framePlace)>;
    // Belongs to `window`, which is placed at `remembered` or stays where its design put it.
    KeptPlace(QWidget& window, std::optional<QPoint> remembered, Remember remember);

    // How long the frame stays still before its place is told: a drag moves it many times.
    static constexpr int SettleMilliseconds = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tellPending();

    QWidget& window_;
    Remember remember_;
    QPoint place_;  // the frame's corner where it was last seen
    // Whether the window has been drawn since it was last shown: a move from then on is the
    // player's.
    bool drawn_ = false;
    QTimer settle_;
};

}  // namespace tavolin
