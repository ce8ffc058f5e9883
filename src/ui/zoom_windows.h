#pragma once

#include <QList>

class QWidget;

namespace tavolin {

// Zooms an open window and what it holds from `fromPercent` to `toPercent`: the place and size
// of every control that its code placed, the window's size where that is fixed or no layout
// sets it, its limits, and every font size set for the window or a control. The design values
// are kept with each control, so that zooming back gives the same pixels; a control that
// changed its size meanwhile (one that fits its text) is taken back from where it is. The
// window keeps its place on the screen. Set the new zoom (setZoomPercent) first, so that what
// the window works out later in pixels agrees.
void rezoomWindow(QWidget& window, int fromPercent, int toPercent);

// The window `main` and every window that belongs to it (its dialogs, menus and message boxes).
QList<QWidget*> windowsOf(QWidget& main);

}  // namespace tavolin
