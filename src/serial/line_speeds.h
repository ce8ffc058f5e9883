#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstddef>

namespace tavolin {

// The speeds the line runs at, in bits per second, by the port dialog's speed index.
inline constexpr std::array<int, 5> LineSpeeds = {300, 1200, 2400, 9600, 19200};

// The speed of `speedIndex`; an index out of range counts as the nearest one.
constexpr int lineSpeed(int speedIndex) {
    return LineSpeeds[static_cast<std::size_t>(
        std::clamp(speedIndex, 0, static_cast<int>(LineSpeeds.size()) - 1))];
}

// The speeds as the port dialog and the status line write them ("9600").
inline QStringList lineSpeedNames() {
    QStringList names;
    for (const int speed : LineSpeeds) {
        names << QString::number(speed);
    }
    return names;
}

}  // namespace tavolin
