#pragma once

#include <QString>

class QWidget;

namespace tavolin {

// From now on, `widget`'s tool tip is shown as the words it is, whatever they look like. A tool
// tip that looks like markup is taken for rich text, and one that holds the words of a file or
// of a server would then draw pictures from the disk and links. toolTip() stays the words
// themselves, which screen readers read.
void keepToolTipPlain(QWidget& widget);

// `text` as `widget`'s tool tip, shown as keepToolTipPlain() says.
void setPlainToolTip(QWidget& widget, const QString& text);

}  // namespace tavolin
