#pragma once

class QAbstractButton;
class QWidget;

namespace tavolin {

// Return and Enter in `widget` press `button` and go no further: a main window has no default
// button of its own, and a text box would take the key.
void pressOnEnter(QWidget& widget, QAbstractButton& button);

}  // namespace tavolin
