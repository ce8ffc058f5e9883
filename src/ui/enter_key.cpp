/*
 * Turns Return and Enter key presses that reach one widget into clicks of a chosen button, by way
 * of an event filter that the widget owns.
 */
#include "ui/enter_key.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>

namespace tavolin {

namespace {

class EnterPresser : public QObject {
public:
    EnterPresser(QAbstractButton& button, QObject* parent) : QObject(parent), button_(&button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && button_) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                button_->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Becomes null when the button is destroyed, after which the keys go on to the widget.
    QPointer<QAbstractButton> button_;
};

}  // namespace

void pressOnEnter(QWidget& widget, QAbstractButton& button) {
    widget.installEventFilter(new EnterPresser(button, &widget));
}

}  // namespace tavolin
