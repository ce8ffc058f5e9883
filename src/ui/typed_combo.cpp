#include "ui/typed_combo.h"

#include <QComboBox>
#include <QLineEdit>

#include "ui/accessibility.h"

namespace tavolin {

void makeTypedNameCombo(QComboBox* box, const QString& name) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setDuplicatesEnabled(true);
    // The box itself would pick the matching entry when the edit ends.
    QObject::disconnect(box->lineEdit(), &QLineEdit::editingFinished, box, nullptr);
    nameComboBox(box, name);
}

}  // namespace tavolin
