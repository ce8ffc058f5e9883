#pragma once

#include <QHash>
#include <QString>
#include <QTextCharFormat>
#include <cstdint>

#include "session/text_style.h"

class QPlainTextEdit;
class QTextBlock;
class QTextCursor;

namespace tavolin {

class OutputModel;
class ReviewText;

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

// Lines by running number, as a DocumentFollower shows them, one a block: text may still be added
// to the last one, and lines leave from the top.
class FollowedLines {
public:
    struct Line {
        const QString& text;
        const StyleRuns& runs;
    };

    virtual ~FollowedLines() = default;
    virtual std::uint64_t firstNumber() const = 0;
    // One past the last line's number.
    virtual std::uint64_t endNumber() const = 0;
    virtual Line line(std::uint64_t number) const = 0;
    // Grows each time the first line loses text from its front.
    virtual std::uint64_t trimCount() const { return 0; }
};

// The output box's rows, by the running number of each.
class ModelLines final : public FollowedLines {
public:
    explicit ModelLines(const OutputModel& model) : model_(model) {}
    std::uint64_t firstNumber() const override;
    std::uint64_t endNumber() const override;
    Line line(std::uint64_t number) const override;
    std::uint64_t trimCount() const override;

private:
    const OutputModel& model_;
};

// The review's lines and the box's rows after them.
class ReviewLines final : public FollowedLines {
public:
    explicit ReviewLines(const ReviewText& text) : text_(text) {}
    std::uint64_t firstNumber() const override;
    std::uint64_t endNumber() const override;
    Line line(std::uint64_t number) const override;

private:
    const ReviewText& text_;
};

// Keeps the text of a box the same as a set of lines, one block a line, changing only what
// changed since the last time: the blocks of lines gone from the top are dropped, a first line
// that lost text from its front is set anew, text added is appended. Lines with style runs are
// drawn in their colours while colours are shown. Where the view goes is the box's own matter.
class DocumentFollower {
public:
    enum class Shapes {
        Dropped,  // each drawing of a block shapes its text again
        Kept,     // blocks keep their shaped text for later drawings
    };
    DocumentFollower(QPlainTextEdit& box, Shapes shapes);

    // Whether the box holds lines and its last one is still among `lines`, so that catchUp can
    // bring it up to them.
    bool canCatchUp(const FollowedLines& lines) const;
    // The number of the line of the box's first block.
    std::uint64_t firstNumber() const { return first_; }
    bool synced() const { return synced_; }

    // Whether lines are drawn with their runs; takes effect at the next rebuild.
    void setColours(bool on) { colours_ = on; }
    bool colours() const { return colours_; }

    // Gives the box the whole of `lines` anew.
    void rebuild(const FollowedLines& lines);

    struct Change {
        bool dropped = false;  // lines left the top, or the first one was trimmed
        bool added = false;
        // The block of what was the last line, counted after the drop.
        int lastBlock = 0;
    };
    // Brings the box up to `lines`, which canCatchUp.
    Change catchUp(const FollowedLines& lines);

private:
    // Drops the blocks of lines gone from the top and trims the first one, as one edit.
    void dropFromTop(const FollowedLines& lines);
    // Inserts the line's text from `from` at the cursor, each stretch in its format.
    void insertLine(QTextCursor& cursor, const FollowedLines::Line& line, qsizetype from);
    // Whether the line's text from `from` has a run to draw.
    bool coloured(const FollowedLines::Line& line, qsizetype from) const;
    void keepShapes(QTextBlock block) const;
    void remember(const FollowedLines& lines);

    QPlainTextEdit& box_;
    const Shapes shapes_;
    bool colours_ = true;
    StyleFormats formats_;
    bool synced_ = false;
    std::uint64_t first_ = 0;  // the line of the first block
    std::uint64_t end_ = 0;    // one past the line of the last block
    qsizetype lastLength_ = 0;
    std::uint64_t trimCount_ = 0;
};

}  // namespace tavolin
