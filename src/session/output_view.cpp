#include "session/output_view.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace tavolin {

QMimeData* OutputBox::createMimeDataFromSelection() const {
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto* plain = new QMimeData;
    plain->setText(text);
    return plain;
}

OutputView::OutputView(QPlainTextEdit& box) : box_(box) {}

QTextCharFormat OutputView::charFormat(TextStyle style) {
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

const QTextCharFormat& OutputView::formatOf(TextStyle style) {
    auto found = formats_.find(style.key());
    if (found == formats_.end()) {
        found = formats_.insert(style.key(), charFormat(style));
    }
    return *found;
}

bool OutputView::coloured(const OutputModel::Row& row, qsizetype from) const {
    return colours_ && !row.runs.isEmpty() && row.runs.back().end() > from;
}

void OutputView::insertRow(QTextCursor& cursor, const OutputModel::Row& row, qsizetype from) {
    const QString& text = row.text;
    if (!coloured(row, from)) {
        cursor.insertText(text.mid(from), plain_);
        return;
    }
    qsizetype at = from;
    for (const StyleRun& run : row.runs) {
        if (run.end() <= at) {
            continue;
        }
        const qsizetype start = std::max(run.start, at);
        if (start > at) {
            cursor.insertText(text.mid(at, start - at), plain_);
        }
        cursor.insertText(text.mid(start, run.end() - start), formatOf(run.style));
        at = run.end();
    }
    if (at < text.size()) {
        cursor.insertText(text.mid(at), plain_);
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
    const QTextBlock topShown = box_.cursorForPosition(QPoint(0, 0)).block();
    const std::uint64_t topRow = firstRow_ + static_cast<std::uint64_t>(topShown.blockNumber());
    const int linesIntoTop = box_.verticalScrollBar()->value() - topShown.firstLineNumber();
    QTextDocument* document = box_.document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    if (first > firstRow_) {
        const QTextBlock keep = document->findBlockByNumber(static_cast<int>(first - firstRow_));
        cursor.setPosition(0);
        cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const auto lastIndex = static_cast<std::size_t>(lastRow_ - first);
    if (model.trimCount() != trimCount_) {
        const QTextBlock top = document->firstBlock();
        cursor.setPosition(top.position());
        cursor.setPosition(top.position() + top.length() - 1, QTextCursor::KeepAnchor);
        if (coloured(rows.front(), 0)) {
            cursor.removeSelectedText();
            insertRow(cursor, rows.front(), 0);
        } else {
            cursor.insertText(rows.front().text, plain_);
        }
        if (lastIndex == 0) {
            lastRowLength_ = rows.front().text.size();
        }
    }
    // Rows without colour go in as one text; coloured ones a stretch at a time.
    bool anyColoured = coloured(rows[lastIndex], lastRowLength_);
    for (std::size_t i = lastIndex + 1; i < rows.size() && !anyColoured; ++i) {
        anyColoured = coloured(rows[i], 0);
    }
    if (!anyColoured) {
        QString added = rows[lastIndex].text.mid(lastRowLength_);
        for (std::size_t i = lastIndex + 1; i < rows.size(); ++i) {
            added += QLatin1Char('\n');
            added += rows[i].text;
        }
        if (!added.isEmpty()) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(added, plain_);
        }
    } else {
        cursor.movePosition(QTextCursor::End);
        insertRow(cursor, rows[lastIndex], lastRowLength_);
        for (std::size_t i = lastIndex + 1; i < rows.size(); ++i) {
            cursor.insertText(QStringLiteral("\n"), plain_);
            insertRow(cursor, rows[i], 0);
        }
    }
    cursor.endEditBlock();

    firstRow_ = first;
    lastRow_ = first + rows.size() - 1;
    lastRowLength_ = rows.back().text.size();
    trimCount_ = model.trimCount();
    if (!keepView) {
        scrollToEnd();
    } else if (topRow >= first) {
        const QTextBlock top = document->findBlockByNumber(static_cast<int>(topRow - first));
        box_.verticalScrollBar()->setValue(top.firstLineNumber() + linesIntoTop);
    } else {
        box_.verticalScrollBar()->setValue(0);  // the rows it showed are gone
    }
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
    box_.setCurrentCharFormat(plain_);
    box_.setPlainText(all);
    if (colours_) {
        // The coloured stretches are drawn over the plain text.
        QTextCursor cursor(box_.document());
        cursor.beginEditBlock();
        QTextBlock block = box_.document()->firstBlock();
        for (const auto& row : model.rows()) {
            for (const StyleRun& run : row.runs) {
                cursor.setPosition(block.position() + static_cast<int>(run.start));
                cursor.setPosition(block.position() + static_cast<int>(run.end()),
                                   QTextCursor::KeepAnchor);
                cursor.setCharFormat(formatOf(run.style));
            }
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
}

void OutputView::scrollToEnd() {
    QTextCursor end = box_.textCursor();
    end.movePosition(QTextCursor::End);
    box_.setTextCursor(end);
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
