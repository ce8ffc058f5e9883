#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringView>
#include <optional>

namespace tavolin {

// Where the player left the windows that open beside the main window, as "[Windows]" of the
// settings file holds them: the window's key, then the top left corner of its frame on the
// desktop ("PlayerList=412,300").
namespace window_places {
inline constexpr auto Header = "[Windows]";
inline constexpr auto PlayerList = "PlayerList";
inline constexpr auto Picture = "Picture";
// No desktop reaches this far; a larger number is a broken entry, not a place.
inline constexpr int Farthest = 1'000'000;
}  // namespace window_places

// The place an entry's value gives: two whole numbers separated by a comma, blanks around
// either allowed; nullopt for anything else.
std::optional<QPoint> readWindowPlace(QStringView text);
// The value that readWindowPlace reads back as `place`.
QString windowPlaceText(QPoint place);

// `remembered` when a window of `size` whose frame's corner is put there can still be taken by
// its title bar: the middle of its top edge lies in one of `screens` (each screen's area free of
// panels). Nullopt otherwise, so that the window opens at the place of its design.
std::optional<QPoint> reachablePlace(std::optional<QPoint> remembered, QSize size,
                                     const QList<QRect>& screens);

}  // namespace tavolin
