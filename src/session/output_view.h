#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPlainTextEdit>
#include <QRect>
#include <QTimer>

#include "session/document_follower.h"
#include "session/output_model.h"

class QScrollBar;

namespace tavolin {

class Transcript;

// The output box: a read-only text box whose selection leaves it (copied, dragged) as plain
// text only, never with its colours.
class OutputBox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

// Brings the output box up to date with its model, changing only what changed since the last
// time (rows gone from the top, text added at the end), and draws only that, the view kept at
// the end unless the player holds a selection. Rows with style runs are drawn in their colours
// while colours are shown.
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
    // Makes `line` the box's top line without drawing anything.
    void setTopWithoutDrawing(int line);
    // How far down the box's line `toLine` is drawn from its line `fromLine`, in pixels.
    int pixelsBetween(int fromLine, int toLine) const;
    // Draws all the box's rows afresh.
    void redrawAll();

    QPlainTextEdit& box_;
    DocumentFollower follower_;
    // The top line the box was left at with all its pixels where a fresh drawing puts them.
    int settledTop_ = -1;
};

// The output box's side of the session: the view of the transcript's rows, brought up to date
// with them at most once a frame.
class OutputPane : public QObject {
    Q_OBJECT
public:
    OutputPane(QPlainTextEdit& box, const Transcript& transcript, QObject* parent = nullptr);

    // Brings the box up to date with everything shown so far.
    void refresh();
    // Whether the box shows the rows' colours; a change shows its rows anew at once.
    void setColours(bool on);

private:
    void rowsChanged();

    const Transcript& transcript_;
    OutputView view_;
    QTimer refreshTimer_;
    QElapsedTimer lastRefresh_;
};

}  // namespace tavolin
