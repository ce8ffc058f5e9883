#include "session/output_view.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdlib>

#include "session/transcript.h"

namespace tavolin {

namespace {

// Holds a widget's drawing back while it lives, then leaves it as it was. The attribute is set
// directly: turning updates on again through the widget would draw all of it.
class DrawingHeld {
public:
    explicit DrawingHeld(QWidget& widget)
        : widget_(widget), wasHeld_(widget.testAttribute(Qt::WA_UpdatesDisabled)) {
        widget.setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    ~DrawingHeld() { widget_.setAttribute(Qt::WA_UpdatesDisabled, wasHeld_); }
    DrawingHeld(const DrawingHeld&) = delete;
    DrawingHeld& operator=(const DrawingHeld&) = delete;

private:
    QWidget& widget_;
    const bool wasHeld_;
};

}  // namespace

QMimeData* OutputBox::createMimeDataFromSelection() const {
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto* plain = new QMimeData;
    plain->setText(text);
    return plain;
}

OutputView::BarLook OutputView::BarLook::of(const QScrollBar& bar) {
    // The slider's place depends only on these; the arrows are drawn greyed at either end.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    if (bar.orientation() == Qt::Horizontal) {
        option.state |= QStyle::State_Horizontal;
    }
    return {bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        &bar),
            bar.value() == bar.minimum(), bar.value() == bar.maximum()};
}

void OutputView::BarLook::updateChangesIn(QScrollBar& bar) const {
    const BarLook now = of(bar);
    if (now.atMinimum != atMinimum || now.atMaximum != atMaximum) {
        bar.update();
    } else if (now.slider != slider) {
        // Only the slider's old and new places, with the edge the style draws around it: a
        // taller stretch of the bar would be filled by a pool of threads, each woken for it.
        constexpr int Edge = 2;
        bar.update(now.slider.united(slider).adjusted(-Edge, -Edge, Edge, Edge));
    }
}

OutputView::OutputView(QPlainTextEdit& box)
    : box_(box), follower_(box, DocumentFollower::Shapes::Kept) {}

void OutputView::setColours(bool on, const OutputModel& model) {
    if (on == follower_.colours()) {
        return;
    }
    follower_.setColours(on);
    if (follower_.synced()) {
        rebuild(model);
    }
}

void OutputView::sync(const OutputModel& model) {
    const ModelLines lines(model);
    if (!follower_.canCatchUp(lines)) {
        rebuild(model);
        return;
    }
    const std::uint64_t first = model.firstRowNumber();
    // While the user holds a selection the view stays where it is; otherwise it follows the end.
    const bool keepView = box_.textCursor().hasSelection();
    QScrollBar* bar = box_.verticalScrollBar();
    QTextDocument* document = box_.document();
    const int topLine = bar->value();
    const QTextBlock topShown = document->findBlockByLineNumber(topLine);
    const std::uint64_t topRow =
        follower_.firstNumber() + static_cast<std::uint64_t>(topShown.blockNumber());
    const int linesIntoTop = topLine - topShown.firstLineNumber();
    // Pixels are copied for a scroll only from a top that this view set.
    const bool redraw = topLine != settledTop_;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    DocumentFollower::Change change;
    {
        // For a change at the top, or text ending in a line end, the box would lay out its
        // rows' places again and draw all of them; it is told the new size once, below, and
        // only the rows that changed are drawn.
        const QSignalBlocker quiet(layout);
        change = follower_.catchUp(lines);
    }
    if (!change.dropped && !change.added) {
        return;
    }
    // For rows leaving the top the scroll bar moves up and back down: it is drawn once at the
    // end, and only where it changed. The box draws nothing until its new top is set, below.
    const BarLook barBefore = BarLook::of(*bar);
    QWidget* viewport = box_.viewport();
    // The line shown at the top before, counted in the document as it is now.
    const auto topRowLine = [&] {
        const QTextBlock top = document->findBlockByNumber(static_cast<int>(topRow - first));
        return top.firstLineNumber() + linesIntoTop;
    };
    bool topGone = false;
    int shownTop = 0;
    int newTop = 0;
    {
        const DrawingHeld barHeld(*bar);
        const DrawingHeld viewportHeld(*viewport);
        if (change.dropped) {
            if (topRow > first) {
                // The pixels still show the same rows at the same places; only their numbers
                // moved.
                bar->setValue(topRowLine());
            } else {
                topGone = true;  // the rows it showed at its top are gone or changed
            }
        }
        shownTop = bar->value();
        emit layout->documentSizeChanged(layout->documentSize());

        if (!keepView) {
            keepCaretAtEnd();
            newTop = bar->maximum();
        } else if (topRow >= first) {
            newTop = topRowLine();
        }
        bar->setValue(newTop);
    }
    barBefore.updateChangesIn(*bar);
    newTop = bar->value();
    if (redraw || topGone) {
        redrawAll();
        return;
    }
    settledTop_ = newTop;
    const int height = viewport->height();
    const int moved = pixelsBetween(shownTop, newTop);
    if (std::abs(moved) >= height) {
        viewport->update();
        return;
    }
    if (moved != 0) {
        // The box would scroll by whole pixels rounded toward nought from where it thinks its
        // rows are, which inside a wrapped row is a fraction of a pixel off where it draws them.
        viewport->scroll(0, -moved);
    }
    if (change.added) {
        // What changed is the last row it had and the rows after it, wherever the view now is.
        QTextCursor changed(document->findBlockByNumber(change.lastBlock));
        const int top = std::max(0, box_.cursorRect(changed).top());
        if (top < height) {
            viewport->update(0, top, viewport->width(), height - top);
        }
    }
}

int OutputView::pixelsBetween(int fromLine, int toLine) const {
    if (fromLine > toLine) {
        return -pixelsBetween(toLine, fromLine);
    }
    const QTextDocument* document = box_.document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const QTextBlock from = document->findBlockByLineNumber(fromLine);
    const QTextBlock to = document->findBlockByLineNumber(toLine);
    const auto lineTop = [layout, document](const QTextBlock& block, int line) {
        layout->blockBoundingRect(block);  // lays the block out if it is not yet
        // The box shows the document's top margin above its first line only.
        const qreal margin = line == 0 ? document->documentMargin() : 0;
        return block.layout()->lineAt(line - block.firstLineNumber()).y() - margin;
    };
    qreal pixels = -lineTop(from, fromLine);
    for (QTextBlock block = from; block.isValid() && block != to; block = block.next()) {
        pixels += layout->blockBoundingRect(block).height();
    }
    return qRound(pixels + lineTop(to, toLine));
}

void OutputView::setTopWithoutDrawing(int line) {
    const DrawingHeld held(*box_.viewport());
    box_.verticalScrollBar()->setValue(line);
}

void OutputView::redrawAll() {
    // A scroll of the box's own, from or to a line inside a wrapped row, leaves its rows a
    // fraction of a pixel off where a fresh drawing puts them; its top is set again without
    // drawing, which puts that fraction to nought, and all of it drawn.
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
    follower_.rebuild(ModelLines(model));
    scrollToEnd();
    redrawAll();
}

void OutputView::scrollToEnd() {
    keepCaretAtEnd();
    box_.verticalScrollBar()->setValue(box_.verticalScrollBar()->maximum());
}

void OutputView::keepCaretAtEnd() {
    // The caret stays at the end as text goes in there; setting it again would make the box
    // lay out the end to show it, which the scroll bar's maximum does anyway.
    QTextCursor caret = box_.textCursor();
    if (caret.hasSelection() || !caret.atEnd()) {
        caret.movePosition(QTextCursor::End);
        box_.setTextCursor(caret);
    }
}

namespace {

// About one screen frame: the output box is brought up to date at most this often.
constexpr int RefreshMilliseconds = 16;

}  // namespace

OutputPane::OutputPane(QPlainTextEdit& box, const Transcript& transcript, QObject* parent)
    : QObject(parent), transcript_(transcript), view_(box) {
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, &OutputPane::refresh);
    connect(&transcript, &Transcript::rowsChanged, this, &OutputPane::rowsChanged);
}

void OutputPane::rowsChanged() {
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
    view_.sync(transcript_.model());
}

void OutputPane::setColours(bool on) {
    // What waits to be shown goes in first, in the colours it came with.
    refresh();
    view_.setColours(on, transcript_.model());
}

}  // namespace tavolin
