#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

#include "serial/line_sender.h"

namespace tavolin {

// The macro file of key 0..8: `programPath` + "Macro" + (key + 1) + ".CMD". When no file has
// that name but one differs from it only in letter case (copied from an older disk), that one.
QString findMacroFile(const QString& programPath, int key);

// Cuts a macro file's text into its lines as it arrives in pieces. A line ends at CR LF, LF or
// CR; the last line counts without a line end; text is UTF-8.
class MacroLines {
public:
    // A longer line is cut to its first MaxLength bytes (less a character the cut would split);
    // the rest of it, up to its line end, is dropped, never sent as a command of its own.
    static constexpr qsizetype MaxLength = MaxLineLength;

    // The lines that `bytes` completes.
    QStringList feed(QByteArrayView bytes);
    // The last line, when the text did not end with a line end.
    std::optional<QString> finish();
    // The number (from 1, over every line this reader has read) of the first line it cut.
    std::optional<qint64> firstCutLine() const { return firstCutLine_; }

private:
    void take(QByteArrayView text);
    QString endLine();

    QByteArray partial_;
    bool afterCarriageReturn_ = false;
    bool cut_ = false;       // the line in partial_ is full; the rest of it is dropped
    qint64 lineNumber_ = 0;  // of the lines completed so far
    std::optional<qint64> firstCutLine_;
};

}  // namespace tavolin
