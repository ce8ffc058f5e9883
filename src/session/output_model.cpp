#include "session/output_model.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "session/review_buffer.h"

namespace tavolin {

namespace {

// Below U+0300 every character is a grapheme of its own: nothing there combines.
bool allSingle(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

// The ends of the graphemes of `text`, in order, while `visit` asks for more. The text is read
// `window` characters at a time, from the end of the last whole grapheme on: a grapheme's end is
// never moved by what follows it, and the graphemes after it are those of the text from there.
template <typename Visit>
void forEachGraphemeEnd(QStringView text, Visit visit, qsizetype window) {
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = std::min(text.size(), from + window);
        // A character is never cut: what the window ends with decides the boundary before it.
        if (to < text.size() && text[to - 1].isHighSurrogate()) {
            ++to;
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + from, to - from);
        qsizetype read = from;
        while (finder.toNextBoundary() > 0) {
            const qsizetype end = from + finder.position();
            // The window's end is no end of a grapheme unless the text ends there.
            if (end == to && to < text.size()) {
                break;
            }
            if (!visit(end)) {
                return;
            }
            read = end;
        }
        if (read == from) {
            window *= 2;  // a grapheme longer than the window
        }
        from = read;
    }
}

// The graphemes of `text`, and where its last one begins.
struct Graphemes {
    qsizetype count = 0;
    qsizetype lastStart = 0;
};

Graphemes countGraphemes(QStringView text) {
    if (allSingle(text)) {
        return {text.size(), std::max<qsizetype>(0, text.size() - 1)};
    }
    Graphemes graphemes;
    forEachGraphemeEnd(
        text,
        [&](qsizetype end) {
            ++graphemes.count;
            if (end < text.size()) {
                graphemes.lastStart = end;
            }
            return true;
        },
        text.size());
    return graphemes;
}

}  // namespace

qsizetype OutputModel::graphemeCount(QStringView text) {
    return countGraphemes(text).count;
}

void OutputModel::append(Row& row, QStringView text) {
    row.text += text;
    // Text added can only join the row's last grapheme: the ones before it are counted once, and
    // the last one again with the text, so that a row shown a character at a time is not counted
    // from its start for every character.
    const Graphemes added = countGraphemes(QStringView(row.text).sliced(row.countedUpTo));
    row.graphemes = row.countedGraphemes + added.count;
    if (added.count > 1) {
        row.countedGraphemes += added.count - 1;
        row.countedUpTo += added.lastStart;
    }
}

OutputModel::OutputModel(int charsPerLine) : CharsPerLine_(charsPerLine) {
    rows_.emplace_back();
}

void OutputModel::addLine(const QString& text, bool lineEnd, const StyleRuns& runs) {
    if (lineEnd) {
        if (OutputLineCount_ < MaxOutputLines) {
            ++OutputLineCount_;
        } else if (openRowDrops_ == 0) {
            // Rows the open row pushed out while it grew count for this drop, so a row shown
            // in pieces leaves the box as the whole line would.
            dropTopRow();
        }
    }
    Row& open = rows_.back();
    screenRows_ -= rowsOf(open);
    if (!runs.isEmpty()) {
        // A row shown in one piece shares the runs it came with.
        if (open.text.isEmpty() && open.runs.isEmpty()) {
            open.runs = runs;
        } else {
            appendRuns(open.runs, runs, open.text.size());
        }
    }
    append(open, text);
    if (lineEnd) {
        open.ending = Ending::CrLf;
    }
    screenRows_ += rowsOf(open);
    if (lineEnd) {
        rows_.emplace_back();
        screenRows_ += rowsOf(rows_.back());
        openRowDrops_ = 0;
    }
    while (screenRows_ > MaxOutputRows && rows_.size() > 1) {
        dropTopRow();
        openRowDrops_ += lineEnd ? 0 : 1;
    }
}

qsizetype OutputModel::lengthWithEnding(const Row& row) {
    switch (row.ending) {
        case Ending::CrLf:
            return row.graphemes + 2;
        case Ending::Lf:
            return row.graphemes + 1;
        case Ending::Open:
            break;
    }
    return row.graphemes;
}

qsizetype OutputModel::rowsOf(const Row& row) const {
    return std::max<qsizetype>(1, (lengthWithEnding(row) + CharsPerLine_ - 1) / CharsPerLine_);
}

void OutputModel::popTopLine() {
    screenRows_ -= rowsOf(rows_.front());
    if (review_ != nullptr) {
        review_->addLine(std::move(rows_.front().text), std::move(rows_.front().runs));
    }
    rows_.pop_front();
    ++firstRowNumber_;
}

void OutputModel::dropTopRow() {
    Row& top = rows_.front();
    if (top.ending == Ending::Open) {
        return;  // no line end in the box: nothing makes a row
    }
    const qsizetype lineLength = lengthWithEnding(top);
    if (lineLength <= CharsPerLine_) {
        popTopLine();
        return;
    }
    screenRows_ -= rowsOf(top);
    // A line longer than one row loses only its first row. Its line end holds no space, so the
    // wrap point is found in the text alone.
    const Wrap wrap = firstRow(top.text, CharsPerLine_);
    if (review_ != nullptr) {
        review_->lineLeaving(top.text, top.runs);
    }
    if (wrap.cut <= top.text.size()) {
        keepFrom(top, wrap.cut, wrap.graphemes);
    } else {
        // The cut takes the whole text and the carriage return; the lone line feed stays.
        keepFrom(top, top.text.size(), top.graphemes);
        top.ending = Ending::Lf;
    }
    screenRows_ += rowsOf(top);
    ++trimCount_;
}

void OutputModel::keepFrom(Row& row, qsizetype cut, qsizetype graphemesCut) {
    // The cut falls between graphemes: those after it are the same, counted as they were.
    row.text.remove(0, cut);
    row.graphemes -= graphemesCut;
    if (cut <= row.countedUpTo) {
        row.countedUpTo -= cut;
        row.countedGraphemes -= graphemesCut;
    } else {
        row.countedUpTo = row.countedGraphemes = 0;  // the whole text went
    }
    dropFront(row.runs, cut);
}

int OutputModel::WrapPoint(QStringView text, int charsPerLine) {
    return static_cast<int>(firstRow(text, charsPerLine).cut);
}

OutputModel::Wrap OutputModel::firstRow(QStringView text, int charsPerLine) {
    // One character past the first row tells whether the first row's last one combines with it.
    if (allSingle(text.first(std::min<qsizetype>(charsPerLine + 2, text.size())))) {
        for (qsizetype i = std::min<qsizetype>(charsPerLine + 1, text.size()); i >= 1; --i) {
            if (text[i - 1] == QLatin1Char(' ')) {
                return {i, i};
            }
        }
        return {charsPerLine, std::min<qsizetype>(charsPerLine, text.size())};
    }
    Wrap afterSpace;
    qsizetype graphemes = 0;
    qsizetype start = 0;
    qsizetype rowEnd = -1;
    // Only the first row's graphemes are read, however long the line.
    forEachGraphemeEnd(
        text,
        [&](qsizetype end) {
            ++graphemes;
            if (end - start == 1 && text[start] == QLatin1Char(' ')) {
                afterSpace = {end, graphemes};
            }
            if (graphemes == charsPerLine) {
                rowEnd = end;
            }
            start = end;
            return graphemes <= charsPerLine;
        },
        2 * (charsPerLine + 1));
    if (afterSpace.cut > 0) {
        return afterSpace;
    }
    if (rowEnd >= 0) {
        return {rowEnd, charsPerLine};
    }
    return {text.size() + (charsPerLine - graphemes), graphemes};
}

int OutputModel::charsPerLineFor(int widthTwips, double pointSize) {
    // Rounds half to even, as the default floating-point rounding mode does.
    return static_cast<int>(std::nearbyint((widthTwips - 240) / (pointSize * 13)));
}

QString OutputModel::text() const {
    QString all;
    for (const Row& row : rows_) {
        all += row.text;
        if (row.ending == Ending::CrLf) {
            all += QStringLiteral("\r\n");
        } else if (row.ending == Ending::Lf) {
            all += QLatin1Char('\n');
        }
    }
    return all;
}

}  // namespace tavolin
