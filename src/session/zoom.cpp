/*
 * Moves percent_ along the fixed list Steps; the searches rely on that list rising and on percent_
 * being one of its values.
 */
#include "session/zoom.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace tavolin {

void Zoom::load(std::optional<int> stored) {
    if (!stored) {
        percent_ = ActualSize;
        return;
    }
    const int wanted = *stored;
    // min_element keeps the first of equals, so 105, as near to 100 as to 110, gives 100.
    percent_ = *std::min_element(Steps.begin(), Steps.end(), [wanted](int a, int b) {
        return std::abs(a - wanted) < std::abs(b - wanted);
    });
}

bool Zoom::zoomIn() {
    const auto next = std::upper_bound(Steps.begin(), Steps.end(), percent_);
    if (next == Steps.end()) {
        return false;
    }
    percent_ = *next;
    return true;
}

bool Zoom::zoomOut() {
    // At 125 the search finds 125 itself, so the step before it, 110, is taken.
    const auto at = std::lower_bound(Steps.begin(), Steps.end(), percent_);
    if (at == Steps.begin()) {
        return false;
    }
    percent_ = *std::prev(at);
    return true;
}

bool Zoom::actualSize() {
    const bool changed = percent_ != ActualSize;
    percent_ = ActualSize;
    return changed;
}

}  // namespace tavolin
