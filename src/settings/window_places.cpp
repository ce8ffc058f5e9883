/*
 * Turns a window's position into the text of a settings entry and back, and decides whether a
 * remembered position is still usable. Unreadable text and an unreachable corner both come out as
 * nullopt. The result of readWindowPlace() can therefore go straight into reachablePlace() without
 * a check between.
 */
#include "settings/window_places.h"

#include <QString>
#include <cstdlib>

namespace tavolin {

namespace {

std::optional<int> readCoordinate(QStringView text) {
    bool number = false;
    const int value = text.trimmed().toInt(&number);
    if (!number || std::abs(value) > window_places::Farthest) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<QPoint> readWindowPlace(QStringView text) {
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0) {
        return std::nullopt;
    }
    const std::optional<int> x = readCoordinate(text.first(comma));
    // A second comma stays in this part and fails the number: "1,2,3" leaves "2,3" here.
    const std::optional<int> y = readCoordinate(text.sliced(comma + 1));
    if (!x || !y) {
        return std::nullopt;
    }
    return QPoint(*x, *y);
}

QString windowPlaceText(QPoint place) {
    return QString::number(place.x()) + u',' + QString::number(place.y());
}

std::optional<QPoint> reachablePlace(std::optional<QPoint> remembered, QSize size,
                                     const QList<QRect>& screens) {
    if (!remembered) {
        return std::nullopt;
    }
    // At width 400, x = -150 tests -150 + 200 = 50, which a screen starting at 0 contains; x =
    // -250 tests -50 and misses it.
    const QPoint titleBar(remembered->x() + size.width() / 2, remembered->y());
    for (const QRect& screen : screens) {
        if (screen.contains(titleBar)) {
            return remembered;
        }
    }
    return std::nullopt;
}

}  // namespace tavolin
