#pragma once

#include <QRect>

namespace tavolin {

// Window positions and sizes are laid out in twips; 15 of them make one pixel.
inline constexpr int TwipsPerPixel = 15;

inline QRect twips(int left, int top, int width, int height) {
    return {left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel,
            height / TwipsPerPixel};
}

}  // namespace tavolin
