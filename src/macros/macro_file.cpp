#include "macros/macro_file.h"

#include <QDir>
#include <QFileInfo>

namespace tavolin {

QString findMacroFile(const QString& programPath, int key) {
    const QString name = QStringLiteral("Macro%1.CMD").arg(key + 1);
    const QString path = programPath + name;
    if (QFileInfo::exists(path)) {
        return path;
    }
    const QDir directory(programPath.isEmpty() ? QStringLiteral(".") : programPath);
    const QStringList sameName = directory.entryList(
        {name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& found : sameName) {
        if (found.compare(name, Qt::CaseInsensitive) == 0) {
            return programPath + found;
        }
    }
    return path;
}

QStringList MacroLines::feed(QByteArrayView bytes) {
    QStringList lines;
    if (bytes.isEmpty()) {
        return lines;
    }
    qsizetype start = 0;
    if (afterCarriageReturn_ && bytes.front() == '\n') {
        start = 1;  // the LF of a CR LF cut between two pieces
    }
    afterCarriageReturn_ = false;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        partial_ += bytes.sliced(start, i - start);
        lines.append(QString::fromUtf8(partial_));
        partial_.clear();
        if (c == '\r') {
            if (i + 1 == bytes.size()) {
                afterCarriageReturn_ = true;
            } else if (bytes[i + 1] == '\n') {
                ++i;
            }
        }
        start = i + 1;
    }
    partial_ += bytes.sliced(start);
    return lines;
}

std::optional<QString> MacroLines::finish() {
    afterCarriageReturn_ = false;
    if (partial_.isEmpty()) {
        return std::nullopt;
    }
    const QString last = QString::fromUtf8(partial_);
    partial_.clear();
    return last;
}

}  // namespace tavolin
