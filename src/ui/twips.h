#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace tavolin {

// The windows' layouts give places and sizes in twips; on the screen 15 twips are one pixel.
inline constexpr int TwipsPerPixel = 15;

constexpr int pixels(int twips) {
    return twips / TwipsPerPixel;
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
