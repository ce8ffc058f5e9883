#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>

namespace tavolin::testing {

// The stretches of the box's row `row` as "text=format", the format its colours (text/background,
// empty for the box's own) and bold: "Red=#b00000//bold".
inline QStringList shownStretches(const QPlainTextEdit& box, int row) {
    QStringList stretches;
    const QTextBlock block = box.document()->findBlockByNumber(row);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        stretches << it.fragment().text() + QLatin1Char('=') +
                         (format.hasProperty(QTextFormat::ForegroundBrush)
                              ? format.foreground().color().name()
                              : QString()) +
                         QLatin1Char('/') +
                         (format.hasProperty(QTextFormat::BackgroundBrush)
                              ? format.background().color().name()
                              : QString()) +
                         (format.fontWeight() == QFont::Bold ? QStringLiteral("/bold") : QString());
    }
    return stretches;
}

}  // namespace tavolin::testing
