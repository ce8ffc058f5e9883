#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QTextLayout>
#include <QWidget>

// Whether what the windows write into their labels can be read in full at the font they use.
namespace tavolin::testing {

// The text as the label draws it: an access key's "&" is not shown.
inline QString shownText(const QLabel* label) {
    QString text = label->text();
    if (label->buddy()) {
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    }
    return text;
}

// Where the label's text can go.
inline QRect textRoom(const QLabel* label) {
    const int margin = label->margin();
    return label->contentsRect().adjusted(margin, margin, -margin, -margin);
}

// The lines of a word-wrapped `text` laid out `width` wide as the label does it.
inline QList<QTextLine> wrappedLines(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << line;
    }
    layout.endLayout();
    return lines;
}

// What is wrong with how `label` shows its text, or nothing: a line wider than the label, a
// wrapped text taller than it, a word broken inside or cut off at the edge.
inline QStringList unfitText(const QLabel* label) {
    const QString text = shownText(label);
    if (text.isEmpty()) {
        return {};
    }
    const QString name =
        label->window()->objectName() + u'/' +
        (label->objectName().isEmpty() ? u'"' + text.left(24) + u'"' : label->objectName());
    const QRect room = textRoom(label);
    const QFontMetrics metrics(label->font());
    QStringList faults;
    if (!label->wordWrap()) {
        const QStringList lines = text.split(u'\n');
        for (const QString& line : lines) {
            if (metrics.horizontalAdvance(line) > room.width()) {
                faults << QStringLiteral("%1: \"%2\" is %3 wide, the label %4")
                              .arg(name, line)
                              .arg(metrics.horizontalAdvance(line))
                              .arg(room.width());
            }
        }
        const int height = metrics.size(0, text).height();
        if (lines.size() > 1 && height > room.height()) {
            faults << QStringLiteral("%1: %2 lines are %3 high, the label %4")
                          .arg(name)
                          .arg(lines.size())
                          .arg(height)
                          .arg(room.height());
        }
        return faults;
    }
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                               int(Qt::TextWordWrap | label->alignment()), text);
    if (wrapped.height() > room.height()) {
        faults << QStringLiteral("%1: \"%2\" wraps %3 high, the label is %4")
                      .arg(name, text)
                      .arg(wrapped.height())
                      .arg(room.height());
    }
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, label->font());
        for (const QTextLine& line : wrappedLines(layout, room.width())) {
            const QString piece = paragraph.mid(line.textStart(), line.textLength());
            const int end = line.textStart() + line.textLength();
            if (line.naturalTextWidth() > room.width()) {
                faults << QStringLiteral("%1: \"%2\" is cut at the edge").arg(name, piece);
            } else if (end < paragraph.size() && !paragraph.at(end - 1).isSpace()) {
                faults << QStringLiteral("%1: \"%2\" breaks inside a word").arg(name, piece);
            }
        }
    }
    return faults;
}

// The same for every visible text label of `window`, and also where a label's text runs past
// the edge of the pane that holds it, or into another label's text.
inline QStringList unfitTexts(const QWidget* window) {
    QStringList faults;
    QList<const QLabel*> labels;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window) && !shownText(label).isEmpty() &&
            label->window() == window) {
            labels << label;
            faults << unfitText(label);
        }
    }
    auto drawnText = [](const QLabel* label) {
        const QRect room = textRoom(label);
        const QFontMetrics metrics(label->font());
        const QSize size = label->wordWrap()
                               ? metrics
                                     .boundingRect(room, int(Qt::TextWordWrap | label->alignment()),
                                                   shownText(label))
                                     .size()
                               : metrics.size(0, shownText(label));
        const QRect inLabel = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                                  size.boundedTo(room.size()), room);
        return inLabel.translated(label->pos());
    };
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QLabel* label = labels[i];
        const QRect drawn = drawnText(label);
        if (!label->parentWidget()->rect().contains(drawn)) {
            faults << QStringLiteral("%1/%2: \"%3\" runs past the edge of its pane")
                          .arg(window->objectName(), label->objectName(), shownText(label));
        }
        for (qsizetype j = i + 1; j < labels.size(); ++j) {
            const QLabel* other = labels[j];
            if (other->parentWidget() == label->parentWidget() &&
                drawn.intersects(drawnText(other))) {
                faults << QStringLiteral("%1: \"%2\" runs into \"%3\"")
                              .arg(window->objectName(), shownText(label), shownText(other));
            }
        }
    }
    return faults;
}

// Where the glyphs of the one-line `label`, as drawn, reach outside the label's text room or
// outside `within` (in the coordinates of the label's parent), or nothing. A glyph's ink may
// reach past the advance that the width checks above measure by, and is cut where it does.
inline QStringList inkOutside(const QLabel* label, const QRect& within) {
    const QString text = shownText(label);
    if (text.isEmpty()) {
        return {};
    }
    const QRect room = textRoom(label);
    const QFontMetrics metrics(label->font());
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    const QRect line =
        QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, room);
    const QRect ink = metrics.boundingRect(text).translated(line.left(), 0);
    QStringList faults;
    if (ink.left() < room.left() || ink.right() > room.right()) {
        faults << QStringLiteral("%1: the ink of \"%2\" spans %3..%4, the label %5..%6")
                      .arg(label->objectName(), text)
                      .arg(ink.left())
                      .arg(ink.right())
                      .arg(room.left())
                      .arg(room.right());
    }
    const QRect inParent = ink.translated(label->pos());
    if (inParent.left() < within.left() || inParent.right() > within.right()) {
        faults << QStringLiteral("%1: the ink of \"%2\" spans %3..%4, outside %5..%6")
                      .arg(label->objectName(), text)
                      .arg(inParent.left())
                      .arg(inParent.right())
                      .arg(within.left())
                      .arg(within.right());
    }
    return faults;
}

}  // namespace tavolin::testing
