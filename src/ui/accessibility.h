#pragma once

#include <QAccessible>
#include <QString>

class QAction;
class QComboBox;
class QMenuBar;
class QWidget;

// What a screen reader is told about controls whose own class says too little or the wrong
// thing.
namespace tavolin {

// Gives `widget` the role `role` in place of the one its class has. Call it before anything asks
// for the widget's accessible interface: right after making it, before it is shown.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Names each drop-down menu of `bar` by its title, without the "&".
void nameMenusByTitle(QMenuBar* bar);

// Adds to `bar` an item with the blank `text` that only keeps the items after it to the right;
// screen readers hear a separator called `name`.
QAction* addMenuBarSpacer(QMenuBar* bar, const QString& text, const QString& name);

// Names an editable combo box, its edit field and its drop-down list alike.
void nameComboBox(QComboBox* box, const QString& name);

}  // namespace tavolin
