/*
 * Settles, when a port opens or a call changes, whether typed text starts out as UTF-8.
 * portOpened() keeps the port's choice in portUtf8_, which callChanged() falls back on without a
 * number's entry.
 */
#include "session/send_charset.h"

namespace tavolin {

void SendCharset::load(const QList<std::pair<QString, QString>>& entries) {
    entries_ = entries;
}

bool SendCharset::namesUtf8(const QString& value) {
    return value.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
           value.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0;
}

QList<std::pair<QString, QString>> SendCharset::numberEntries() const {
    QList<std::pair<QString, QString>> numbers;
    for (const auto& entry : entries_) {
        // Any key beginning with "COM", in either case, is taken for a port and left out.
        if (!entry.first.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
            numbers << entry;
        }
    }
    return numbers;
}

void SendCharset::portOpened(int portIndex) {
    // Index 0 is COM1. If a port is listed twice, the later entry wins.
    const QString port = QStringLiteral("COM%1").arg(portIndex + 1);
    portUtf8_.reset();
    for (const auto& [key, value] : entries_) {
        if (key.compare(port, Qt::CaseInsensitive) == 0) {
            portUtf8_ = namesUtf8(value);
        }
    }
    callChanged(false);
}

void SendCharset::callChanged(bool networkCallUp, const std::optional<QString>& entryValue) {
    if (!networkCallUp) {
        utf8FromTheStart_ = portUtf8_.value_or(false);
    } else if (entryValue) {
        utf8FromTheStart_ = namesUtf8(*entryValue);
    } else {
        // Without any entry a network call starts in UTF-8, while a serial line does not.
        utf8FromTheStart_ = portUtf8_.value_or(true);
    }
}

}  // namespace tavolin
