#pragma once

// What the fuzz targets of the receive path check of shown text and its style runs.
#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>

#include "session/line_decoder.h"
#include "session/line_encoding.h"
#include "session/text_style.h"

namespace tavolin::fuzzing {

// Neither a control character nor one the box's document takes for its own: the separators,
// and the noncharacters it marks frames with.
inline bool isShown(char32_t c) {
    return c >= 32 && (c < 127 || c > 159) && c != 0x2028 && c != 0x2029 &&
           !(c >= 0xfdd0 && c <= 0xfdef) && (c & 0xfffeU) != 0xfffeU;
}

// Valid text (no lone surrogate) of shown characters only.
inline bool printable(const QString& text) {
    if (!text.isValidUtf16()) {
        return false;
    }
    const QList<uint> characters = text.toUcs4();
    return std::all_of(characters.begin(), characters.end(),
                       [](uint c) { return isShown(char32_t{c}); });
}

inline bool isCombiningMark(uint c) {
    const QChar::Category category = QChar::category(char32_t{c});
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// The most combining marks on one character of `text`: format characters (joiners, direction
// marks) between them leave them on the same one.
inline int mostCombiningMarks(const QString& text) {
    int most = 0;
    int marks = 0;
    for (const uint c : text.toUcs4()) {
        if (isCombiningMark(c)) {
            most = std::max(most, ++marks);
        } else if (QChar::category(char32_t{c}) != QChar::Other_Format) {
            marks = 0;
        }
    }
    return most;
}

// Runs within `text`, in order, apart, none empty or in the box's own style.
inline bool validRuns(const StyleRuns& runs, qsizetype textSize) {
    qsizetype end = 0;
    for (const StyleRun& run : runs) {
        if (run.start < end || run.length <= 0 || run.style.isDefault()) {
            return false;
        }
        end = run.end();
    }
    return end <= textSize;
}

inline const QString& outOfBandPrefix() {
    static const QString prefix = QStringLiteral("#$#");
    return prefix;
}

// Whether `text` begins as an out-of-band line does: "#$#" and the start of a message name.
inline bool beginsOutOfBand(QStringView text) {
    const QString& prefix = outOfBandPrefix();
    if (text.size() <= prefix.size() || !text.startsWith(prefix)) {
        return false;
    }
    // Through the pointer: an instrumented copy of QStringView's operator[] made here would
    // stand in for the one the box's model uses, and slow every run.
    const QChar c = text.data()[prefix.size()];
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'*' ||
           c == u':';
}

// The text held back in `lineBuffer`, without a UTF-8 character still to be completed.
inline QString heldText(const QByteArray& lineBuffer) {
    QString text;
    fromMixedBytes(
        QByteArrayView(lineBuffer).first(lineBuffer.size() - incompleteUtf8Tail(lineBuffer)), text);
    return text;
}

}  // namespace tavolin::fuzzing
