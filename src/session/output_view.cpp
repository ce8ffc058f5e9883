#include "session/output_view.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace tavolin {

OutputView::OutputView(QPlainTextEdit& box) : box_(box) {}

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
        cursor.insertText(rows.front().text);
        if (lastIndex == 0) {
            lastRowLength_ = rows.front().text.size();
        }
    }
    QString added = rows[lastIndex].text.mid(lastRowLength_);
    for (std::size_t i = lastIndex + 1; i < rows.size(); ++i) {
        added += QLatin1Char('\n');
        added += rows[i].text;
    }
    if (!added.isEmpty()) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(added);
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
    box_.setPlainText(all);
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

void OutputPane::addLine(const QString& text, bool lineEnd) {
    model_.addLine(text, lineEnd);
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

}  // namespace tavolin
