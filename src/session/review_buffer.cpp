/*
 * Keeps the lines added to it and lets them be read and searched, together with the output model's
 * rows, as one numbered text. `ReviewBuffer` drops its oldest lines past a line or byte bound and
 * moves `firstLineNumber_` on with each, so the lines that stay keep their numbers. `ReviewText`
 * continues the numbers into the rows, and both searches go through `kept`, wrapping at the ends.
 */
#include "session/review_buffer.h"

#include <algorithm>

#include "session/output_model.h"

namespace tavolin {

qsizetype ReviewBuffer::bytesOf(const Line& line) {
    // The text's and the runs' own allocations, each with a header, and the line in its deque.
    constexpr qsizetype AllocationHeader = 32;
    // Counts capacity instead of size, since unused room in a string or run list takes memory too.
    return static_cast<qsizetype>(sizeof(Line)) + 2 * AllocationHeader +
           line.text.capacity() * static_cast<qsizetype>(sizeof(QChar)) +
           line.runs.capacity() * static_cast<qsizetype>(sizeof(StyleRun));
}

void ReviewBuffer::lineLeaving(const QString& text, const StyleRuns& runs) {
    // The first text handed in stays until `addLine` takes it; further calls before then change
    // nothing.
    if (!leaving_) {
        leaving_ = Line{text, runs};
    }
}

void ReviewBuffer::addLine(QString text, StyleRuns runs) {
    if (leaving_) {
        text = std::move(leaving_->text);
        runs = std::move(leaving_->runs);
        leaving_.reset();
    }
    if (maxLines_ == 0) {
        // The number moves on even when nothing is kept, as if the line had been added and
        // dropped.
        ++firstLineNumber_;
        return;
    }
    Line& kept = lines_.emplace_back(Line{std::move(text), std::move(runs)});
    kept.bytes = bytesOf(kept);
    bytes_ += kept.bytes;
    // The byte bound spares the newest line, so a single line larger than `MaxBytes` is still
    // kept.
    while (lines_.size() > static_cast<std::size_t>(maxLines_) ||
           (bytes_ > MaxBytes && lines_.size() > 1)) {
        dropOldest();
    }
}

void ReviewBuffer::setMaxLines(int lines) {
    maxLines_ = std::clamp(lines, 0, MostLines);
    while (lines_.size() > static_cast<std::size_t>(maxLines_)) {
        dropOldest();
    }
}

void ReviewBuffer::dropOldest() {
    bytes_ -= lines_.front().bytes;
    lines_.pop_front();
    ++firstLineNumber_;
}

std::uint64_t ReviewText::endLineNumber() const {
    return buffer_.endLineNumber() + model_.rows().size();
}

// `number` must lie from the first line number up to, but not including, `endLineNumber()`;
// nothing here checks it.
ReviewText::Kept ReviewText::kept(std::uint64_t number) const {
    if (number < buffer_.endLineNumber()) {
        const ReviewBuffer::Line& line =
            buffer_.lines()[static_cast<std::size_t>(number - buffer_.firstLineNumber())];
        return {line.text, line.runs};
    }
    const std::size_t row = static_cast<std::size_t>(number - buffer_.endLineNumber());
    // While a leaving text is held, it stands in for the top row, the same text `addLine` will
    // store.
    if (row == 0 && buffer_.leaving() != nullptr) {
        return {buffer_.leaving()->text, buffer_.leaving()->runs};
    }
    const OutputModel::Row& shown = model_.rows()[row];
    return {shown.text, shown.runs};
}

ReviewBuffer::Line ReviewText::line(std::uint64_t number) const {
    const Kept found = kept(number);
    return {found.text, found.runs};
}

std::optional<ReviewText::Position> ReviewText::findNext(const QString& needle, Position from,
                                                         Qt::CaseSensitivity sensitivity) const {
    const std::uint64_t first = firstLineNumber();
    const std::uint64_t end = endLineNumber();
    if (needle.isEmpty() || first == end) {
        return std::nullopt;
    }
    from.line = std::clamp(from.line, first, end - 1);
    // The start line is looked at twice: from `from` on first, and before it after the wrap.
    const std::uint64_t count = end - first + 1;
    std::uint64_t number = from.line;
    for (std::uint64_t looked = 0; looked < count; ++looked) {
        const QStringView text = kept(number).text;
        const qsizetype start = looked == 0 ? from.column : 0;
        if (start <= text.size()) {
            const qsizetype at = text.indexOf(needle, start, sensitivity);
            // On the last look, back in the start line, a match counts only before `from.column`;
            // the first look covered the rest.
            if (at >= 0 && (looked + 1 < count || at < from.column)) {
                return Position{number, at};
            }
        }
        number = number + 1 == end ? first : number + 1;
    }
    return std::nullopt;
}

std::optional<ReviewText::Position> ReviewText::findPrevious(
    const QString& needle, Position before, Qt::CaseSensitivity sensitivity) const {
    const std::uint64_t first = firstLineNumber();
    const std::uint64_t end = endLineNumber();
    if (needle.isEmpty() || first == end) {
        return std::nullopt;
    }
    before.line = std::clamp(before.line, first, end - 1);
    const std::uint64_t count = end - first + 1;
    std::uint64_t number = before.line;
    for (std::uint64_t looked = 0; looked < count; ++looked) {
        const QStringView text = kept(number).text;
        qsizetype at = -1;
        if (looked == 0) {
            // At column 0 nothing lies before, and the index -1 would make `lastIndexOf` begin at
            // the last character.
            if (before.column > 0) {
                // The match must begin before the column but may reach past it: from column 4 it
                // begins at 3 or earlier.
                at =
                    text.lastIndexOf(needle, std::min(before.column, text.size()) - 1, sensitivity);
            }
        } else {
            at = text.lastIndexOf(needle, text.size(), sensitivity);
            if (looked + 1 == count && at >= 0 && at < before.column) {
                at = -1;  // back at the start: only matches at or after it are new
            }
        }
        if (at >= 0) {
            return Position{number, at};
        }
        number = number == first ? end - 1 : number - 1;
    }
    return std::nullopt;
}

}  // namespace tavolin
