/*
 * Finds a key's macro file and turns bytes that arrive in pieces of any size into lines. feed()
 * gathers text in partial_ through take() and has endLine() make a line at each line end; the
 * remainder waits there for the next piece. finish() must follow the last piece, or a line without
 * a line end is lost.
 */
#include "macros/macro_file.h"

#include <QDir>
#include <QFileInfo>

namespace tavolin {

// `programPath` is put before the name as it stands, so it must be empty or end with a separator;
// key 0 gives Macro1.CMD. The returned path need not exist.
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

namespace {

// Drops the last character when the cut left only its first bytes.
void dropSplitCharacter(QByteArray& text) {
    // The euro sign is E2 82 AC. Cut after 82, the loop passes 82, finds E2 at back 2 with length
    // 3, and drops both bytes. Three continuation bytes leave the text alone: they end a whole
    // four-byte character.
    for (qsizetype back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: its lead byte is further back
        }
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) {
            text.chop(back);
        }
        return;
    }
}

}  // namespace

QStringList MacroLines::feed(QByteArrayView bytes) {
    QStringList lines;
    if (bytes.isEmpty()) {
        return lines;
    }
    qsizetype start = 0;
    // When "ab\r" is followed by "\ncd", the second piece starts at 1; otherwise its LF would add
    // an empty line.
    if (afterCarriageReturn_ && bytes.front() == '\n') {
        start = 1;  // the LF of a CR LF cut between two pieces
    }
    afterCarriageReturn_ = false;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        take(bytes.sliced(start, i - start));
        lines.append(endLine());
        if (c == '\r') {
            if (i + 1 == bytes.size()) {
                afterCarriageReturn_ = true;
            } else if (bytes[i + 1] == '\n') {
                ++i;
            }
        }
        start = i + 1;
    }
    take(bytes.sliced(start));
    return lines;
}

std::optional<QString> MacroLines::finish() {
    afterCarriageReturn_ = false;
    if (partial_.isEmpty()) {
        return std::nullopt;
    }
    return endLine();
}

void MacroLines::take(QByteArrayView text) {
    // The room is never negative, as partial_ never grows past MaxLength; a line of exactly that
    // length is not marked as cut.
    const qsizetype room = MaxLength - partial_.size();
    if (text.size() > room) {
        cut_ = true;
        text = text.first(room);
    }
    partial_ += text;
}

QString MacroLines::endLine() {
    ++lineNumber_;
    if (cut_) {
        dropSplitCharacter(partial_);
        if (!firstCutLine_) {
            firstCutLine_ = lineNumber_;
        }
        cut_ = false;
    }
    QString line = QString::fromUtf8(partial_);
    partial_.clear();
    return line;
}

}  // namespace tavolin
