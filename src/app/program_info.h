#pragma once

#include <QString>
#include <QStringList>

namespace tavolin {

// The program's version as the caption and the About box give it.
inline QString VersionText() {
    return QStringLiteral("0.9.2");
}

// Speed names by the serial line's speed index (0..4).
inline QStringList BaudRates() {
    return {QStringLiteral("300"), QStringLiteral("1200"), QStringLiteral("2400"),
            QStringLiteral("9600"), QStringLiteral("19200")};
}

}  // namespace tavolin
