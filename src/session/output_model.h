#pragma once

#include <QString>
#include <cstdint>
#include <deque>

#include "session/text_style.h"

namespace tavolin {

class ReviewBuffer;

// The content of the output box without the widget: completed lines, each ending in CR LF,
// and the row still open at the end. Once MaxOutputLines lines have been added, every further
// completed line first drops the top row, so the box keeps about that many rows. Lines longer
// than a row lose only one row each, so a stream of long lines would grow the box without end:
// past MaxOutputRows rows of the box's width, further top rows are dropped the same way.
class OutputModel {
public:
    static constexpr int MaxOutputLines = 72;
    static constexpr int MaxOutputRows = 4 * MaxOutputLines;

    enum class Ending { Open, CrLf, Lf };
    struct Row {
        QString text;
        Ending ending = Ending::Open;
        // Characters a player sees (graphemes: a letter with its accents, an emoji with its
        // modifiers and joined parts) in `text`.
        qsizetype graphemes = 0;
        // The row's last grapheme begins at `countedUpTo`; `countedGraphemes` are the ones
        // before it, so that text added to the row is counted from there, not from the row's
        // start: only the last grapheme can join what is added.
        qsizetype countedUpTo = 0;
        qsizetype countedGraphemes = 0;
        // How its characters are drawn; none for a row without colour.
        StyleRuns runs;
    };

    explicit OutputModel(int charsPerLine = 80);

    // Adds text at the end, drawn as `runs` say; `lineEnd` when a carriage return completed it.
    void addLine(const QString& text, bool lineEnd, const StyleRuns& runs = {});

    // The rows from the top; the last one is always open (possibly empty).
    const std::deque<Row>& rows() const { return rows_; }
    // Whether the last row holds text no line end completed yet.
    bool rowOpen() const { return !rows_.back().text.isEmpty(); }
    // A running number of the top row: grows by one each time a whole row leaves the top.
    std::uint64_t firstRowNumber() const { return firstRowNumber_; }
    // Grows each time the top row loses text from its front without leaving.
    std::uint64_t trimCount() const { return trimCount_; }

    int OutputLineCount() const { return OutputLineCount_; }
    // Rows of the box's width the lines take, the open row included.
    qsizetype screenRows() const { return screenRows_; }
    void setCharsPerLine(int charsPerLine) { CharsPerLine_ = charsPerLine; }
    // Where the lines that leave the top go, rows of a long line as they leave; none by default.
    void setReview(ReviewBuffer* review) { review_ = review; }

    // Characters that fit on one row of a box `widthTwips` wide in a font of `pointSize`.
    static int charsPerLineFor(int widthTwips, double pointSize);

    // The text as the box holds it, every completed line ending in CR LF.
    QString text() const;

    // Characters to remove from the front of `text` to drop its first row: up to and including
    // the last space within the first CharsPerLine + 1 graphemes, else CharsPerLine graphemes
    // (past the end of `text` by the graphemes it lacks), so that a grapheme is never split.
    static int WrapPoint(QStringView text, int charsPerLine);

    // The graphemes of `text`.
    static qsizetype graphemeCount(QStringView text);

private:
    void dropTopRow();
    // Adds `text` to the row and counts its graphemes.
    static void append(Row& row, QStringView text);
    // Gives the row only the text from `cut` on, and the runs of that text; `graphemesCut` are
    // the graphemes before the cut.
    static void keepFrom(Row& row, qsizetype cut, qsizetype graphemesCut);
    // The first row's end, as WrapPoint gives it, and the graphemes before it.
    struct Wrap {
        qsizetype cut = 0;
        qsizetype graphemes = 0;
    };
    static Wrap firstRow(QStringView text, int charsPerLine);
    void popTopLine();
    // The row's characters in the box's text, its line end included.
    static qsizetype lengthWithEnding(const Row& row);
    qsizetype rowsOf(const Row& row) const;

    std::deque<Row> rows_;
    std::uint64_t firstRowNumber_ = 0;
    std::uint64_t trimCount_ = 0;
    int OutputLineCount_ = 0;
    // Top rows dropped while the open row grew without a line end.
    qsizetype openRowDrops_ = 0;
    qsizetype screenRows_ = 1;
    int CharsPerLine_;
    ReviewBuffer* review_ = nullptr;
};

}  // namespace tavolin
