#include "session/review_buffer.h"

#include <algorithm>

#include "session/output_model.h"

namespace tavolin {

namespace {

// The runs of the first `length` characters of a text drawn as `runs` say.
StyleRuns runsBefore(const StyleRuns& runs, qsizetype length) {
    StyleRuns front;
    for (const StyleRun& run : runs) {
        if (run.start >= length) {
            break;
        }
        front.append({run.start, std::min(run.end(), length) - run.start, run.style});
    }
    return front;
}

}  // namespace

qsizetype ReviewBuffer::bytesOf(const Line& line) {
    // The text's and the runs' own allocations, each with a header, and the line in its deque.
    constexpr qsizetype AllocationHeader = 32;
    return static_cast<qsizetype>(sizeof(Line)) + 2 * AllocationHeader +
           line.text.capacity() * static_cast<qsizetype>(sizeof(QChar)) +
           line.runs.capacity() * static_cast<qsizetype>(sizeof(StyleRun));
}

void ReviewBuffer::addPiece(QStringView text, const StyleRuns& runs) {
    appendRuns(piece_.runs, runsBefore(runs, text.size()), piece_.text.size());
    piece_.text += text;
}

void ReviewBuffer::addLine(QString text, StyleRuns runs) {
    if (!piece_.text.isEmpty()) {
        appendRuns(piece_.runs, runs, piece_.text.size());
        piece_.text += text;
        text = std::move(piece_.text);
        runs = std::move(piece_.runs);
        piece_ = Line();
    }
    if (maxLines_ == 0) {
        ++firstLineNumber_;
        return;
    }
    Line& kept = lines_.emplace_back(Line{std::move(text), std::move(runs)});
    kept.bytes = bytesOf(kept);
    bytes_ += kept.bytes;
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

QStringView ReviewText::textOf(std::uint64_t number, QString& joined) const {
    if (number < buffer_.endLineNumber()) {
        return buffer_.lines()[static_cast<std::size_t>(number - buffer_.firstLineNumber())].text;
    }
    const std::size_t row = static_cast<std::size_t>(number - buffer_.endLineNumber());
    if (row == 0 && !buffer_.piece().text.isEmpty()) {
        joined = buffer_.piece().text + model_.rows().front().text;
        return joined;
    }
    return model_.rows()[row].text;
}

ReviewBuffer::Line ReviewText::line(std::uint64_t number) const {
    if (number < buffer_.endLineNumber()) {
        return buffer_.lines()[static_cast<std::size_t>(number - buffer_.firstLineNumber())];
    }
    const std::size_t row = static_cast<std::size_t>(number - buffer_.endLineNumber());
    const OutputModel::Row& shown = model_.rows()[row];
    if (row > 0 || buffer_.piece().text.isEmpty()) {
        return {shown.text, shown.runs};
    }
    ReviewBuffer::Line joined = buffer_.piece();
    appendRuns(joined.runs, shown.runs, joined.text.size());
    joined.text += shown.text;
    return joined;
}

std::optional<ReviewText::Position> ReviewText::findNext(const QString& needle, Position from,
                                                         Qt::CaseSensitivity sensitivity) const {
    const std::uint64_t first = firstLineNumber();
    const std::uint64_t end = endLineNumber();
    if (needle.isEmpty() || first == end) {
        return std::nullopt;
    }
    from.line = std::clamp(from.line, first, end - 1);
    QString joined;
    // The start line is looked at twice: from `from` on first, and before it after the wrap.
    const std::uint64_t count = end - first + 1;
    std::uint64_t number = from.line;
    for (std::uint64_t looked = 0; looked < count; ++looked) {
        const QStringView text = textOf(number, joined);
        const qsizetype start = looked == 0 ? from.column : 0;
        if (start <= text.size()) {
            const qsizetype at = text.indexOf(needle, start, sensitivity);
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
    QString joined;
    const std::uint64_t count = end - first + 1;
    std::uint64_t number = before.line;
    for (std::uint64_t looked = 0; looked < count; ++looked) {
        const QStringView text = textOf(number, joined);
        qsizetype at = -1;
        if (looked == 0) {
            if (before.column > 0) {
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
