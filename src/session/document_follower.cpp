/*
 * Keeps a text box equal to a changing list of numbered lines by editing only the difference.
 * ModelLines and ReviewLines give two sources the same kind of numbering, DocumentFollower
 * compares their range with the one it remembered, and StyleFormats writes the text in its
 * colours. A caller asks canCatchUp first and then calls catchUp, or rebuild if the answer is no.
 * Both end in remember, whose record is right only while nothing else edits the box.
 */
#include "session/document_follower.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "session/output_model.h"
#include "session/review_buffer.h"

namespace tavolin {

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

// The reference points into the hash, which a later new style may rearrange, so use it before
// asking for the next one.
const QTextCharFormat& StyleFormats::of(TextStyle style) {
    auto found = formats_.find(style.key());
    if (found == formats_.end()) {
        found = formats_.insert(style.key(), formatFor(style));
    }
    return *found;
}

void StyleFormats::insert(QTextCursor& cursor, const QString& text, const StyleRuns& runs,
                          qsizetype from) {
    // `at` is the first character not yet inserted, and runs must come in ascending order. With
    // ten characters, `from` 4 and runs from 2 up to 6 and from 8 up to 9, characters 4 and 5 go
    // in styled, 6 and 7 plain, 8 styled and 9 plain.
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
        // Run offsets count from the line's start, document positions from the start of the whole
        // text, hence the block's position added to both ends.
        cursor.setPosition(block.position() + static_cast<int>(run.start));
        cursor.setPosition(block.position() + static_cast<int>(run.end()), QTextCursor::KeepAnchor);
        cursor.setCharFormat(of(run.style));
    }
}

std::uint64_t ModelLines::firstNumber() const {
    return model_.firstRowNumber();
}

std::uint64_t ModelLines::endNumber() const {
    return model_.firstRowNumber() + model_.rows().size();
}

FollowedLines::Line ModelLines::line(std::uint64_t number) const {
    // The subtraction is unsigned: a number below the first row's would wrap to a huge index, so
    // callers must stay from firstNumber() up to, but not including, endNumber().
    const OutputModel::Row& row =
        model_.rows()[static_cast<std::size_t>(number - model_.firstRowNumber())];
    return {row.text, row.runs};
}

std::uint64_t ModelLines::trimCount() const {
    return model_.trimCount();
}

std::uint64_t ReviewLines::firstNumber() const {
    return text_.firstLineNumber();
}

std::uint64_t ReviewLines::endNumber() const {
    return text_.endLineNumber();
}

FollowedLines::Line ReviewLines::line(std::uint64_t number) const {
    const ReviewText::Kept kept = text_.kept(number);
    return {kept.text, kept.runs};
}

DocumentFollower::DocumentFollower(QPlainTextEdit& box, Shapes shapes)
    : box_(box), shapes_(shapes) {}

bool DocumentFollower::canCatchUp(const FollowedLines& lines) const {
    // The last line shown, end_ - 1, must still exist, since new text is appended to it: a box
    // showing 5 to 9 can follow lines that start at 9, but not at 10.
    return synced_ && lines.firstNumber() < end_ && lines.endNumber() >= end_;
}

bool DocumentFollower::coloured(const FollowedLines::Line& line, qsizetype from) const {
    // Runs being in order, the last one reaches furthest and answers for all.
    return colours_ && !line.runs.isEmpty() && line.runs.back().end() > from;
}

void DocumentFollower::insertLine(QTextCursor& cursor, const FollowedLines::Line& line,
                                  qsizetype from) {
    if (coloured(line, from)) {
        formats_.insert(cursor, line.text, line.runs, from);
    } else {
        cursor.insertText(line.text.mid(from), formats_.plain());
    }
}

void DocumentFollower::keepShapes(QTextBlock block) const {
    if (shapes_ != Shapes::Kept) {
        return;
    }
    // A block's layout otherwise throws its shaped glyphs away after each use, so every drawing
    // of a row would shape its text again.
    for (; block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(true);
    }
}

void DocumentFollower::remember(const FollowedLines& lines) {
    synced_ = true;
    first_ = lines.firstNumber();
    end_ = lines.endNumber();
    // The last line is read here, so `lines` must not be empty.
    lastLength_ = lines.line(end_ - 1).text.size();
    trimCount_ = lines.trimCount();
}

void DocumentFollower::rebuild(const FollowedLines& lines) {
    const std::uint64_t first = lines.firstNumber();
    const std::uint64_t end = lines.endNumber();
    QString all;
    for (std::uint64_t number = first; number < end; ++number) {
        if (number != first) {
            all += QLatin1Char('\n');
        }
        all += lines.line(number).text;
    }
    // The box gives all of a new text the format it would insert with, the one of the
    // character before its cursor: that must not be a colour.
    box_.setCurrentCharFormat(formats_.plain());
    box_.setPlainText(all);
    keepShapes(box_.document()->firstBlock());
    if (colours_) {
        // The coloured stretches are drawn over the plain text.
        QTextCursor cursor(box_.document());
        cursor.beginEditBlock();
        QTextBlock block = box_.document()->firstBlock();
        // Blocks and numbers advance together, which holds only while no line's text contains a
        // line end.
        for (std::uint64_t number = first; number < end; ++number, block = block.next()) {
            formats_.apply(cursor, block, lines.line(number).runs);
        }
        cursor.endEditBlock();
    }
    remember(lines);
}

DocumentFollower::Change DocumentFollower::catchUp(const FollowedLines& lines) {
    const std::uint64_t first = lines.firstNumber();
    const std::uint64_t end = lines.endNumber();
    Change change;
    change.dropped = first > first_ || lines.trimCount() != trimCount_;
    const std::uint64_t lastNumber = end_ - 1;
    change.lastBlock = static_cast<int>(lastNumber - first);
    if (change.dropped) {
        // Must run before lastLength_ is read below, as it may set it anew.
        dropFromTop(lines);
    }
    QTextDocument* document = box_.document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // Lines without colour go in as one text; coloured ones a stretch at a time.
    bool anyColoured = coloured(lines.line(lastNumber), lastLength_);
    for (std::uint64_t number = lastNumber + 1; number < end && !anyColoured; ++number) {
        anyColoured = coloured(lines.line(number), 0);
    }
    // Within the edit, setting the place lays out no block; moving to the end would lay out
    // the first one, which the change at the top left to be laid out when it is shown.
    cursor.setPosition(document->characterCount() - 1);
    if (!anyColoured) {
        QString text = lines.line(lastNumber).text.mid(lastLength_);
        for (std::uint64_t number = lastNumber + 1; number < end; ++number) {
            text += QLatin1Char('\n');
            text += lines.line(number).text;
        }
        // A new empty line still brings its line end, so only a call with nothing new leaves
        // `added` false.
        if (!text.isEmpty()) {
            cursor.insertText(text, formats_.plain());
            change.added = true;
        }
    } else {
        insertLine(cursor, lines.line(lastNumber), lastLength_);
        for (std::uint64_t number = lastNumber + 1; number < end; ++number) {
            cursor.insertText(QStringLiteral("\n"), formats_.plain());
            insertLine(cursor, lines.line(number), 0);
        }
        change.added = true;
    }
    cursor.endEditBlock();
    if (change.added) {
        keepShapes(document->findBlockByNumber(change.lastBlock));
    }
    remember(lines);
    return change;
}

void DocumentFollower::dropFromTop(const FollowedLines& lines) {
    const std::uint64_t first = lines.firstNumber();
    QTextDocument* document = box_.document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    if (first > first_) {
        // Whole blocks go: the selection runs up to the start of the first line that stays, taking
        // the line ends before it along.
        const QTextBlock keep = document->findBlockByNumber(static_cast<int>(first - first_));
        cursor.setPosition(0);
        cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (lines.trimCount() != trimCount_) {
        const FollowedLines::Line top = lines.line(first);
        const QTextBlock block = document->firstBlock();
        cursor.setPosition(block.position());
        // A block's length counts its separator; leaving that out keeps the block itself.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        if (coloured(top, 0)) {
            cursor.removeSelectedText();
            insertLine(cursor, top, 0);
        } else {
            cursor.insertText(top.text, formats_.plain());
        }
        // When the trimmed line is also the last one, its new text already holds whatever was
        // added to it; without the new length catchUp would append from a wrong place.
        if (end_ - 1 == first) {
            lastLength_ = top.text.size();
        }
    }
    cursor.endEditBlock();
}

}  // namespace tavolin
