#include "ui/message_box.h"

namespace tavolin {

QMessageBox* newMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons, QWidget* parent) {
    auto* box = new QMessageBox(icon, title, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

QMessageBox* openMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons, QWidget* parent) {
    QMessageBox* box = newMessageBox(icon, title, text, buttons, parent);
    box->open();
    return box;
}

}  // namespace tavolin
