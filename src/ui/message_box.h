#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace tavolin {

// A message box over `parent` that shows `text` as written, never as markup, and deletes itself
// once closed. It is not shown yet, so that a default button can be chosen first; open() it.
QMessageBox* newMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons, QWidget* parent);

// The same box, opened at once: the caller goes on and hears the answer from finished().
QMessageBox* openMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons, QWidget* parent);

}  // namespace tavolin
