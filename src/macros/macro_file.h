#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavolin {

// The macro file of key 0..8: `programPath` + "Macro" + (key + 1) + ".CMD". When no file has
// that name but one differs from it only in letter case (copied from an older disk), that one.
QString findMacroFile(const QString& programPath, int key);

// Cuts a macro file's text into its lines as it arrives in pieces. A line ends at CR LF, LF or
// CR; the last line counts without a line end; text is UTF-8.
class MacroLines {
public:
    // The lines that `bytes` completes.
    QStringList feed(QByteArrayView bytes);
    // The last line, when the text did not end with a line end.
    std::optional<QString> finish();

private:
    QByteArray partial_;
    bool afterCarriageReturn_ = false;
};

}  // namespace tavolin
