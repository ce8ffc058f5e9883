/*
 * Builds message boxes on the heap with plain text and a font at the current zoom, and can open
 * them without waiting for the answer.
 */
#include "ui/message_box.h"

#include "ui/twips.h"

namespace tavolin {

QMessageBox* newMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons, QWidget* parent) {
    auto* box = new QMessageBox(icon, title, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Its layout sizes it to its text: only the font follows the zoom.
    if (zoomPercent() != 100) {
        QFont font = box->font();
        // At 150 percent a font of 10 points becomes one of 15.
        font.setPointSizeF(zoomedPoints(font.pointSizeF()));
        box->setFont(font);
    }
    return box;
}

QMessageBox* openMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons, QWidget* parent) {
    QMessageBox* box = newMessageBox(icon, title, text, buttons, parent);
    // open() makes the box modal to its parent window and returns before it is answered.
    box->open();
    return box;
}

}  // namespace tavolin
