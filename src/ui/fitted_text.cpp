/*
 * Wraps text into a label's room and shortens what does not fit. showFitted() measures the label,
 * linesThatFit() turns the height into a line count, and fitText() fills lines with the words that
 * wordsOf() cuts. The room is measured at the moment of the call, so a label that changes size or
 * font needs another call with the full text.
 */
#include "ui/fitted_text.h"

#include <QLabel>
#include <QStringList>
#include <algorithm>

#include "ui/plain_tool_tip.h"

namespace tavolin {

namespace {

const QChar Ellipsis(0x2026);

// The words of `paragraph`, split at spaces except inside any of `whole`.
QStringList wordsOf(const QString& paragraph, const QStringList& whole) {
    // Two spaces in a row yield an empty word, and an empty paragraph yields one, so joining with
    // single spaces restores the spacing and blank lines survive.
    QStringList words;
    QString word;
    qsizetype at = 0;
    while (at < paragraph.size()) {
        const QStringView rest = QStringView(paragraph).sliced(at);
        // An empty part would match everywhere without moving `at`, and the loop would never end.
        const auto kept = std::ranges::find_if(whole, [rest](const QString& part) {
            return !part.isEmpty() && rest.startsWith(part);
        });
        if (kept != whole.end()) {
            word += *kept;
            at += kept->size();
        } else if (paragraph.at(at) == u' ') {
            words << word;
            word.clear();
            ++at;
        } else {
            word += paragraph.at(at++);
        }
    }
    return words << word;
}

}  // namespace

// Height 44 with leading 1 and line spacing 15 gives 45 / 15 = 3 lines, where 44 / 15 would give
// 2.
int linesThatFit(const QFontMetrics& metrics, int height) {
    // n lines take n line spacings less the leading below the last one.
    return std::max(1, (height + metrics.leading()) / std::max(1, metrics.lineSpacing()));
}

QString fitText(const QString& text, const QFontMetrics& metrics, int width, int maxLines,
                const QStringList& whole) {
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        bool lineStarted = false;
        for (const QString& word : wordsOf(paragraph, whole)) {
            const QString shown = metrics.horizontalAdvance(word) > width
                                      ? metrics.elidedText(word, Qt::ElideMiddle, width)
                                      : word;
            const QString longer = line + u' ' + shown;
            // The flag, not an empty `line`, marks the start: a paragraph beginning with a space
            // has an empty first word, and its space must be kept.
            if (!lineStarted) {
                line = shown;
                lineStarted = true;
            } else if (metrics.horizontalAdvance(longer) <= width) {
                line = longer;
            } else {
                lines << line;
                line = shown;
            }
        }
        lines << line;
    }
    maxLines = std::max(1, maxLines);
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        QString& last = lines.last();
        // Room is made for the ellipsis too; if nothing else fits, the line is the ellipsis alone.
        while (!last.isEmpty() && metrics.horizontalAdvance(last + Ellipsis) > width) {
            last.chop(1);
        }
        last = last.trimmed() + Ellipsis;
    }
    return lines.join(u'\n');
}

void showFitted(QLabel* label, const QString& text, const QStringList& whole) {
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QFontMetrics metrics(label->font());
    const QString shown =
        fitText(text, metrics, room.width(), linesThatFit(metrics, room.height()), whole);
    label->setText(shown);
    // Text shown in full passes an empty string, which replaces the description left by an
    // earlier, longer text.
    const QString told = shown == text ? QString() : text;
    setPlainToolTip(*label, told);
    label->setAccessibleDescription(told);
}

}  // namespace tavolin
