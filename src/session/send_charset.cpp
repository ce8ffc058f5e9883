#include "session/send_charset.h"

namespace tavolin {

void SendCharset::load(const QList<std::pair<QString, QString>>& entries) {
    entries_ = entries;
}

bool SendCharset::namesUtf8(const QString& value) {
    return value.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
           value.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0;
}

QStringList SendCharset::utf8Numbers() const {
    QStringList numbers;
    for (const auto& [key, value] : entries_) {
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) && namesUtf8(value)) {
            numbers << key;
        }
    }
    return numbers;
}

void SendCharset::portOpened(int portIndex) {
    const QString port = QStringLiteral("COM%1").arg(portIndex + 1);
    portUtf8_ = false;
    for (const auto& [key, value] : entries_) {
        if (key.compare(port, Qt::CaseInsensitive) == 0) {
            portUtf8_ = namesUtf8(value);
        }
    }
    entryUtf8_ = false;
}

}  // namespace tavolin
