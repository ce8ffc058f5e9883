#include "room/picture_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

#include "ui/accessibility.h"
#include "ui/fitted_text.h"
#include "ui/twips.h"
#include "ui/window_look.h"
#include "ui/window_showing.h"

namespace tavolin {

Form3::Form3(QWidget* parent) : QWidget(parent), showing_(new WindowShowing(*this)) {
    // A window of its own to screen readers, not a pane of the main window.
    setAccessibleRole(this, QAccessible::Window);
    setObjectName(QStringLiteral("Form3"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("PICTURE"));
    setWindowIcon(QIcon(QStringLiteral(":/picture.bmp")));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    move(screenPlace(90, 345));
    setFixedSize(pixels(3240), pixels(3060));
    useDialogFont(*this);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twips(120, 120, 3015, 2295));
    Image1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Image1->setLineWidth(1);
    Image1->setScaledContents(true);
    Image1->setAccessibleName(QStringLiteral("Room picture"));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(120, 2520, 3015, 495));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void Form3::setPicture(const QImage& picture, const QString& roomName) {
    if (picture.isNull()) {
        // Most rooms have no picture; an empty window stays as it is.
        if (!Image1->pixmap().isNull() || !Label1->text().isEmpty()) {
            Image1->clear();
            showFitted(Label1, QString());
        }
        return;
    }
    Image1->setPixmap(QPixmap::fromImage(picture));
    showFitted(Label1, roomName);
}

void Form3::present() {
    showing_->showActive();
}

void Form3::showWithoutFocus() {
    showing_->showInactive();
}

void Form3::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            close();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void Form3::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
}

void Form3::changeEvent(QEvent* event) {
    // By the time this window hears it is no longer active, the new active window is known;
    // none means the user went to another program. An activation the platform gave it on
    // showing, and that it handed back, was never the user's.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() &&
        !showing_->handingBack()) {
        QWidget* now = QApplication::activeWindow();
        if (now && now != this) {
            emit lostFocusToProgram();
        }
    }
    QWidget::changeEvent(event);
}

}  // namespace tavolin
