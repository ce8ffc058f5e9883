#pragma once

#include <QString>

class QComboBox;

namespace tavolin {

// Makes `box` an editable list of names, named `name` for screen readers, in which typing never
// picks an entry: the list keeps its order and gains entries only from the program, nothing
// completes a typed name, names may repeat, and a typed name that matches an entry picks that
// entry neither on Enter nor on leaving the box.
void makeTypedNameCombo(QComboBox* box, const QString& name);

}  // namespace tavolin
