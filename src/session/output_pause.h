#pragma once

#include <QObject>

class QWidget;

namespace tavolin {

class Session;

// Pauses the session's output while the output box has the focus. The pause lasts while the box
// is its window's focused control: a menu, a popup or another window taking the focus for a
// while leaves it on.
class OutputPause : public QObject {
    Q_OBJECT
public:
    OutputPause(const QWidget& box, Session& session);

private:
    void focusMoved(const QWidget* now);

    const QWidget& box_;
    Session& session_;
};

}  // namespace tavolin
