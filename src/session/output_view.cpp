#include "session/output_view.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>

namespace tavolin {

QMimeData* OutputBox::createMimeDataFromSelection() const {
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto* plain = new QMimeData;
    plain->setText(text);
    return plain;
}

QTextCharFormat StyleFormats::formatFor(TextStyle style) {
    const ShownColours colours = shownColours(style);
    QTextCharFormat format;
    format.setForeground(QColor(QRgb{colours.foreground}));
    if (colours.hasBackground) {
        format.setBackground(QColor(QRgb{colours.background}));
    }
    if (style.has(TextStyle::Bold)) {
        format.setFontWeight(QFont::Bold);
    }
    if (style.has(TextStyle::Underline)) {
        format.setFontUnderline(true);
    }
    return format;
}

const QTextCharFormat& StyleFormats::of(TextStyle style) {
    auto found = formats_.find(style.key());
    if (found == formats_.end()) {
        found = formats_.insert(style.key(), formatFor(style));
    }
    return *found;
}

void StyleFormats::insert(QTextCursor& cursor, const QString& text, const StyleRuns& runs,
                          qsizetype from) {
    qsizetype at = from;
    for (const StyleRun& run : runs) {
        if (run.end() <= at) {
            continue;
        }
        const qsizetype start = std::max(run.start, at);
        if (start > at) {
            cursor.insertText(text.mid(at, start - at), plain_);
        }
        cursor.insertText(text.mid(start, run.end() - start), of(run.style));
        at = run.end();
    }
    if (at < text.size()) {
        cursor.insertText(text.mid(at), plain_);
    }
}

void StyleFormats::apply(QTextCursor& cursor, const QTextBlock& block, const StyleRuns& runs) {
    for (const StyleRun& run : runs) {
        cursor.setPosition(block.position() + static_cast<int>(run.start));
        cursor.setPosition(block.position() + static_cast<int>(run.end()), QTextCursor::KeepAnchor);
        cursor.setCharFormat(of(run.style));
    }
}

OutputView::OutputView(QPlainTextEdit& box) : box_(box) {}

bool OutputView::coloured(const OutputModel::Row& row, qsizetype from) const {
    return colours_ && !row.runs.isEmpty() && row.runs.back().end() > from;
}

void OutputView::insertRow(QTextCursor& cursor, const OutputModel::Row& row, qsizetype from) {
    if (coloured(row, from)) {
        formats_.insert(cursor, row.text, row.runs, from);
    } else {
        cursor.insertText(row.text.mid(from), formats_.plain());
    }
}

void OutputView::setColours(bool on, const OutputModel& model) {
    if (on == colours_) {
        return;
    }
    colours_ = on;
    if (synced_) {
        rebuild(model);
    }
}

void OutputView::sync(const OutputModel& model) {
    const auto& rows = model.rows();
    const std::uint64_t first = model.firstRowNumber();
    if (!synced_ || lastRow_ < first) {
        rebuild(model);
        return;
    }
    // While the user holds a selection the view stays where it is; otherwise it follows the end.
    const bool keepView = box_.textCursor().hasSelection();
    QScrollBar* bar = box_.verticalScrollBar();
    QTextDocument* document = box_.document();
    const int topLine = bar->value();
    const QTextBlock topShown = document->findBlockByLineNumber(topLine);
    const std::uint64_t topRow = firstRow_ + static_cast<std::uint64_t>(topShown.blockNumber());
    const int linesIntoTop = topLine - topShown.firstLineNumber();
    // Pixels are copied for a scroll only between tops that start a row and that this view set.
    const bool redraw = topLine != settledTop_ || linesIntoTop != 0;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const bool dropped = first > firstRow_ || model.trimCount() != trimCount_;
    bool added = false;
    const auto lastIndex = static_cast<std::size_t>(lastRow_ - first);
    {
        // For a change at the top, or text ending in a line end, the box would lay out its
        // rows' places again and draw all of them; it is told the new size once, below, and
        // only the rows that changed are drawn.
        const QSignalBlocker quiet(layout);
        if (dropped) {
            dropFromTop(model);
        }
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        // Rows without colour go in as one text; coloured ones a stretch at a time.
        bool anyColoured = coloured(rows[lastIndex], lastRowLength_);
        for (std::size_t i = lastIndex + 1; i < rows.size() && !anyColoured; ++i) {
            anyColoured = coloured(rows[i], 0);
        }
        cursor.movePosition(QTextCursor::End);
        if (!anyColoured) {
            QString text = rows[lastIndex].text.mid(lastRowLength_);
            for (std::size_t i = lastIndex + 1; i < rows.size(); ++i) {
                text += QLatin1Char('\n');
                text += rows[i].text;
            }
            if (!text.isEmpty()) {
                cursor.insertText(text, formats_.plain());
                added = true;
            }
        } else {
            insertRow(cursor, rows[lastIndex], lastRowLength_);
            for (std::size_t i = lastIndex + 1; i < rows.size(); ++i) {
                cursor.insertText(QStringLiteral("\n"), formats_.plain());
                insertRow(cursor, rows[i], 0);
            }
            added = true;
        }
        cursor.endEditBlock();
    }
    if (!dropped && !added) {
        return;
    }
    // For rows leaving the top the scroll bar moves up and back down: it is drawn once at the
    // end, and only if it changed.
    const auto barState = [bar] {
        return std::array{bar->value(), bar->minimum(), bar->maximum(), bar->pageStep()};
    };
    const auto barBefore = barState();
    const bool barWasQuiet = bar->testAttribute(Qt::WA_UpdatesDisabled);
    bar->setAttribute(Qt::WA_UpdatesDisabled, true);
    if (dropped) {
        // Before the box learns its new size, which would move its top row and scroll its
        // pixels for it.
        if (topRow > first) {
            keepTopRow(topRow - first, linesIntoTop);
        } else {
            // The rows it showed at its top are gone or changed.
            box_.viewport()->update();
        }
    }
    emit layout->documentSizeChanged(layout->documentSize());

    firstRow_ = first;
    lastRow_ = first + rows.size() - 1;
    lastRowLength_ = rows.back().text.size();
    trimCount_ = model.trimCount();
    if (!keepView) {
        scrollToEnd();
    } else if (topRow >= first) {
        const QTextBlock top = document->findBlockByNumber(static_cast<int>(topRow - first));
        bar->setValue(top.firstLineNumber() + linesIntoTop);
    } else {
        bar->setValue(0);  // the rows it showed are gone
    }
    bar->setAttribute(Qt::WA_UpdatesDisabled, barWasQuiet);
    if (barState() != barBefore) {
        bar->update();
    }
    if (redraw || !startsRow(bar->value())) {
        redrawAll();
        return;
    }
    settledTop_ = bar->value();
    if (added) {
        // What changed is the last row it had and the rows after it, wherever the view now is.
        QWidget* viewport = box_.viewport();
        QTextCursor changed(document->findBlockByNumber(static_cast<int>(lastIndex)));
        const int top = std::max(0, box_.cursorRect(changed).top());
        if (top < viewport->height()) {
            viewport->update(0, top, viewport->width(), viewport->height() - top);
        }
    }
}

void OutputView::dropFromTop(const OutputModel& model) {
    const auto& rows = model.rows();
    const std::uint64_t first = model.firstRowNumber();
    QTextDocument* document = box_.document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    if (first > firstRow_) {
        const QTextBlock keep = document->findBlockByNumber(static_cast<int>(first - firstRow_));
        cursor.setPosition(0);
        cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (model.trimCount() != trimCount_) {
        const QTextBlock top = document->firstBlock();
        cursor.setPosition(top.position());
        cursor.setPosition(top.position() + top.length() - 1, QTextCursor::KeepAnchor);
        if (coloured(rows.front(), 0)) {
            cursor.removeSelectedText();
            insertRow(cursor, rows.front(), 0);
        } else {
            cursor.insertText(rows.front().text, formats_.plain());
        }
        if (lastRow_ == first) {
            lastRowLength_ = rows.front().text.size();
        }
    }
    cursor.endEditBlock();
}

void OutputView::keepTopRow(std::uint64_t block, int linesInto) {
    // The rows above the box's top left; its pixels still show the same rows at the same
    // places, so the box is only told its new top.
    const QTextBlock top = box_.document()->findBlockByNumber(static_cast<int>(block));
    setTopWithoutDrawing(top.firstLineNumber() + linesInto);
}

void OutputView::setTopWithoutDrawing(int line) {
    QWidget* viewport = box_.viewport();
    const bool wasDisabled = viewport->testAttribute(Qt::WA_UpdatesDisabled);
    viewport->setAttribute(Qt::WA_UpdatesDisabled, true);
    box_.verticalScrollBar()->setValue(line);
    viewport->setAttribute(Qt::WA_UpdatesDisabled, wasDisabled);
}

bool OutputView::startsRow(int line) const {
    return box_.document()->findBlockByLineNumber(line).firstLineNumber() == line;
}

void OutputView::redrawAll() {
    // A scroll from or to a line inside a wrapped row moves the box's rows by a fraction of a
    // pixel that the box keeps to itself; its top is set again without drawing, which puts
    // that fraction to nought, and all of it drawn, so that later scrolls copy true pixels.
    QScrollBar* bar = box_.verticalScrollBar();
    const int value = bar->value();
    if (bar->maximum() > bar->minimum()) {
        setTopWithoutDrawing(value > bar->minimum() ? value - 1 : value + 1);
        setTopWithoutDrawing(value);
    }
    box_.viewport()->update();
    settledTop_ = value;
}

void OutputView::rebuild(const OutputModel& model) {
    QString all;
    for (const auto& row : model.rows()) {
        if (&row != &model.rows().front()) {
            all += QLatin1Char('\n');
        }
        all += row.text;
    }
    // The box gives all of a new text the format it would insert with, the one of the
    // character before its cursor: that must not be a colour.
    box_.setCurrentCharFormat(formats_.plain());
    box_.setPlainText(all);
    if (colours_) {
        // The coloured stretches are drawn over the plain text.
        QTextCursor cursor(box_.document());
        cursor.beginEditBlock();
        QTextBlock block = box_.document()->firstBlock();
        for (const auto& row : model.rows()) {
            formats_.apply(cursor, block, row.runs);
            block = block.next();
        }
        cursor.endEditBlock();
    }
    synced_ = true;
    firstRow_ = model.firstRowNumber();
    lastRow_ = firstRow_ + model.rows().size() - 1;
    lastRowLength_ = model.rows().back().text.size();
    trimCount_ = model.trimCount();
    scrollToEnd();
    redrawAll();
}

void OutputView::scrollToEnd() {
    // The caret stays at the end as text goes in there; setting it again would make the box
    // lay out the end to show it, which the scroll bar's maximum does anyway.
    QTextCursor caret = box_.textCursor();
    if (caret.hasSelection() || !caret.atEnd()) {
        caret.movePosition(QTextCursor::End);
        box_.setTextCursor(caret);
    }
    box_.verticalScrollBar()->setValue(box_.verticalScrollBar()->maximum());
}

namespace {

// About one screen frame: the output box is brought up to date at most this often.
constexpr int RefreshMilliseconds = 16;

}  // namespace

OutputPane::OutputPane(QPlainTextEdit& box, QObject* parent) : QObject(parent), view_(box) {
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, &OutputPane::refresh);
}

void OutputPane::addLine(const QString& text, bool lineEnd, const StyleRuns& runs) {
    model_.addLine(text, lineEnd, runs);
    if (!refreshTimer_.isActive()) {
        // After a quiet spell the line is shown at once; under a flood the box is still
        // brought up to date at most once a period.
        const qint64 since =
            lastRefresh_.isValid() ? lastRefresh_.elapsed() : qint64{RefreshMilliseconds};
        refreshTimer_.start(static_cast<int>(std::max<qint64>(0, RefreshMilliseconds - since)));
    }
}

void OutputPane::refresh() {
    refreshTimer_.stop();
    lastRefresh_.start();
    view_.sync(model_);
}

void OutputPane::setColours(bool on) {
    // What waits to be shown goes in first, in the colours it came with.
    refresh();
    view_.setColours(on, model_);
}

}  // namespace tavolin
