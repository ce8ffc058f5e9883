#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>

#include "session/text_style.h"

namespace tavolin {

class OutputModel;

// The lines that left the top of the output box, oldest first, with their style runs, for the
// player to read back. It keeps at most `maxLines()` lines and at most MaxBytes bytes of them,
// whatever their lengths: past either bound the oldest lines go. A line longer than a row of
// the box leaves it a row at a time; the whole line waits here from its first row's leaving
// until its last row left, so that the buffer gets the line as it came.
class ReviewBuffer {
public:
    static constexpr int DefaultMaxLines = 10000;
    // The most "ReviewLines=" can ask for; the byte bound holds whatever it says.
    static constexpr int MostLines = 1000000;
    // What the kept lines may take, their text, runs and bookkeeping counted; the newest line is
    // kept even when it alone takes more (a line of the receive path's bound takes 64 KiB).
    static constexpr qsizetype MaxBytes = 16 * 1024 * 1024;

    struct Line {
        QString text;
        StyleRuns runs;
        // What it takes, as MaxBytes counts it; set when the buffer keeps it, so that dropping
        // it needs no look at its text.
        qsizetype bytes = 0;
    };

    // The box's top row, the whole line `text` drawn as `runs` say, loses its first row; the
    // line is kept (shared, not copied) until its last row leaves.
    void lineLeaving(const QString& text, const StyleRuns& runs);
    // The box's top row left it whole: the line, or what was left of the one leaving.
    void addLine(QString text, StyleRuns runs);

    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }

    const std::deque<Line>& lines() const { return lines_; }
    // The running number of the oldest line kept; it grows by one with each line dropped.
    std::uint64_t firstLineNumber() const { return firstLineNumber_; }
    // The running number the next line to leave the box gets: the box's top row's.
    std::uint64_t endLineNumber() const { return firstLineNumber_ + lines_.size(); }
    // The whole line of the box's top row while its rows leave; null otherwise.
    const Line* leaving() const { return leaving_ ? &*leaving_ : nullptr; }
    // What the kept lines take, as MaxBytes counts it.
    qsizetype bytes() const { return bytes_; }

    // What one line takes, as MaxBytes counts it, its `bytes` left out.
    static qsizetype bytesOf(const Line& line);

private:
    void dropOldest();

    std::deque<Line> lines_;
    std::optional<Line> leaving_;
    std::uint64_t firstLineNumber_ = 0;
    qsizetype bytes_ = 0;
    int maxLines_ = DefaultMaxLines;
};

// The whole text the review shows: the review buffer's lines, then the output box's rows (the
// top one whole while its rows leave), every line by its running number.
class ReviewText {
public:
    ReviewText(const ReviewBuffer& buffer, const OutputModel& model)
        : buffer_(buffer), model_(model) {}

    std::uint64_t firstLineNumber() const { return buffer_.firstLineNumber(); }
    // One past the last line, the box's open row.
    std::uint64_t endLineNumber() const;
    ReviewBuffer::Line line(std::uint64_t number) const;

    struct Position {
        std::uint64_t line = 0;
        qsizetype column = 0;
        friend auto operator<=>(const Position&, const Position&) = default;
    };
    // The first match of `needle` at or after `from`, going on from the first line after the
    // last; within one line only.
    std::optional<Position> findNext(const QString& needle, Position from,
                                     Qt::CaseSensitivity sensitivity) const;
    // The last match that starts before `before`, going on from the last line before the first.
    std::optional<Position> findPrevious(const QString& needle, Position before,
                                         Qt::CaseSensitivity sensitivity) const;

    // Where line `number` is kept: in the buffer, the box's top row leaving it whole, or a row of
    // the box.
    struct Kept {
        const QString& text;
        const StyleRuns& runs;
    };
    Kept kept(std::uint64_t number) const;

private:
    const ReviewBuffer& buffer_;
    const OutputModel& model_;
};

}  // namespace tavolin
