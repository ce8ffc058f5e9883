#pragma once

#include <QByteArray>
#include <QStringView>

namespace tavolin {

// Text as it goes out on the line: one byte per character in the Windows character set
// (Windows-1252); a character it cannot hold goes out as "?".
QByteArray toLineBytes(QStringView text);

}  // namespace tavolin
