#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPlainTextEdit>
#include <QRect>
#include <QTextCharFormat>
#include <QTimer>
#include <cstdint>

#include "session/output_model.h"

class QScrollBar;
class QTextBlock;
class QTextCursor;

namespace tavolin {

// The output box: a read-only text box whose selection leaves it (copied, dragged) as plain
// text only, never with its colours.
class OutputBox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

// How styled text goes into a text box: each style's format, made once, and stretches of text
// inserted or formatted by their runs.
class StyleFormats {
public:
    // What text in `style` looks like in the box.
    static QTextCharFormat formatFor(TextStyle style);
    const QTextCharFormat& of(TextStyle style);
    // Text in the box's own style, set explicitly: inserted text would otherwise take the format
    // of the character before it.
    const QTextCharFormat& plain() const { return plain_; }

    // Inserts `text` from `from` at the cursor: what `runs` cover in their styles, the rest
    // plain.
    void insert(QTextCursor& cursor, const QString& text, const StyleRuns& runs, qsizetype from);
    // Gives what `runs` cover of the text of `block` their styles.
    void apply(QTextCursor& cursor, const QTextBlock& block, const StyleRuns& runs);

private:
    const QTextCharFormat plain_;
    QHash<std::uint32_t, QTextCharFormat> formats_;
};

// Brings the output box up to date with its model, changing only what changed since the last
// time: rows gone from the top, text added at the end. Rows with style runs are drawn in their
// colours while colours are shown.
class OutputView {
public:
    explicit OutputView(QPlainTextEdit& box);

    void sync(const OutputModel& model);
    // Whether rows are drawn with their runs; a change draws the box's rows anew.
    void setColours(bool on, const OutputModel& model);

private:
    // What of the scroll bar's look the box's changes move.
    struct BarLook {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        static BarLook of(const QScrollBar& bar);
        // Marks for drawing what looks different in `bar` now.
        void updateChangesIn(QScrollBar& bar) const;
    };

    void rebuild(const OutputModel& model);
    void scrollToEnd();
    // Moves the caret to the end, unless it is there already.
    void keepCaretAtEnd();
    // Drops the rows gone from the model's top and trims its top row, as one edit.
    void dropFromTop(const OutputModel& model);
    // Makes `line` the box's top line without drawing anything.
    void setTopWithoutDrawing(int line);
    // How far down the box's line `toLine` is drawn from its line `fromLine`, in pixels.
    int pixelsBetween(int fromLine, int toLine) const;
    // Keeps the shaped text of `block` and the blocks after it for later drawings.
    static void keepShapes(QTextBlock block);
    // Draws all the box's rows afresh.
    void redrawAll();
    // Inserts `row`'s text from `from` at the cursor, each stretch in its format.
    void insertRow(QTextCursor& cursor, const OutputModel::Row& row, qsizetype from);
    // Whether the row's text from `from` has a run to draw.
    bool coloured(const OutputModel::Row& row, qsizetype from) const;

    QPlainTextEdit& box_;
    bool colours_ = true;
    StyleFormats formats_;
    bool synced_ = false;
    std::uint64_t firstRow_ = 0;  // row number of the box's first block
    std::uint64_t lastRow_ = 0;   // row number of the box's last block, the open row then
    qsizetype lastRowLength_ = 0;
    std::uint64_t trimCount_ = 0;
    // The top line the box was left at with all its pixels where a fresh drawing puts them.
    int settledTop_ = -1;
};

// The output box's side of the session: the model of what was shown, and the view brought up
// to date with it at most once a frame.
class OutputPane : public QObject {
    Q_OBJECT
public:
    explicit OutputPane(QPlainTextEdit& box, QObject* parent = nullptr);

    OutputModel& model() { return model_; }
    const OutputModel& model() const { return model_; }

    // Shows `text` at the end of the box, with a line end when one completed it.
    void addLine(const QString& text, bool lineEnd, const StyleRuns& runs = {});
    // Brings the box up to date with everything shown so far.
    void refresh();
    // Whether the box shows the rows' colours; a change shows its rows anew at once.
    void setColours(bool on);

private:
    OutputModel model_;
    OutputView view_;
    QTimer refreshTimer_;
    QElapsedTimer lastRefresh_;
};

}  // namespace tavolin
