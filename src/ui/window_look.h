#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include "ui/twips.h"

namespace tavolin {

// The light grey of the windows' backgrounds and of the lag label at rest.
inline QColor lightGrey() {
    return {192, 192, 192};
}

// The small dialog font the windows' fixed layouts were made for, at the zoom.
inline void useDialogFont(QWidget& window) {
    QFont small = window.font();
    small.setPointSizeF(zoomedPoints(8.25));
    window.setFont(small);
}

inline void useGreyBackground(QWidget& window) {
    window.setAutoFillBackground(true);
    QPalette grey = window.palette();
    grey.setColor(QPalette::Window, lightGrey());
    window.setPalette(grey);
}

}  // namespace tavolin
