#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace tavolin {

// The windows' layouts give places and sizes in twips; on the screen 15 twips are one pixel at
// the design size, and as many more or fewer as the zoom makes them.
inline constexpr int TwipsPerPixel = 15;

namespace detail {
inline int zoomPercent = 100;
}  // namespace detail

// The zoom of every window, in percent of the design size; 100 draws the design's pixels.
inline int zoomPercent() {
    return detail::zoomPercent;
}
// Windows made from now on are laid out at `percent`; the open ones are zoomed separately
// (rezoomWindow in ui/zoom_windows.h).
inline void setZoomPercent(int percent) {
    detail::zoomPercent = percent;
}

// At 100 percent exactly the design's pixels: the twips divided by 15, cut to a whole number.
inline int pixels(int twips) {
    return twips * zoomPercent() / (TwipsPerPixel * 100);
}

// A font's size at the zoom, for the size the design gives it.
inline double zoomedPoints(double points) {
    return points * zoomPercent() / 100.0;
}

inline QRect twips(int left, int top, int width, int height) {
    return {pixels(left), pixels(top), pixels(width), pixels(height)};
}

// A window's place given in twips from the top left corner of the screen's working area (the
// screen less its panels).
inline QPoint screenPlace(int leftTwips, int topTwips) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->availableGeometry().topLeft() : QPoint();
    return origin + QPoint(pixels(leftTwips), pixels(topTwips));
}

}  // namespace tavolin
