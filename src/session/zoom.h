#pragma once

#include <array>
#include <optional>

namespace tavolin {

// How big the windows are drawn, in percent of their design size: one of a few steps, from a
// little smaller than the design to twice its size.
class Zoom {
public:
    static constexpr int ActualSize = 100;
    // Below 80 percent the dialogs' 8.25-point font falls under 7 points and their captions
    // no longer fit; at 200 percent the main window (600 x 440 at its design size) just fits a
    // 1280 x 1024 screen.
    static constexpr std::array<int, 8> Steps{80, 90, 100, 110, 125, 150, 175, 200};

    int percent() const { return percent_; }
    // Takes a stored value: the nearest step, the smaller of two as near; the design size when
    // none was stored.
    void load(std::optional<int> stored);

    // Each returns whether the zoom changed.
    bool zoomIn();
    bool zoomOut();
    bool actualSize();
    bool canZoomIn() const { return percent_ < Steps.back(); }
    bool canZoomOut() const { return percent_ > Steps.front(); }

private:
    int percent_ = ActualSize;
};

}  // namespace tavolin
