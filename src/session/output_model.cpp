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

// The ends of the graphemes of `text`, in order.
template <typename Visit>
void forEachGraphemeEnd(QStringView text, Visit visit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    while (finder.toNextBoundary() > 0) {
        if (!visit(finder.position())) {
            return;
        }
    }
}

}  // namespace

qsizetype OutputModel::graphemeCount(QStringView text) {
    if (allSingle(text)) {
        return text.size();
    }
    qsizetype count = 0;
    forEachGraphemeEnd(text, [&count](qsizetype) {
        ++count;
        return true;
    });
    return count;
}

void OutputModel::append(Row& row, QStringView text) {
    row.text += text;
    // A grapheme begins at an ASCII character after one below U+0300: nothing joins them. The
    // graphemes before the last such place are counted once.
    const QStringView all(row.text);
    for (qsizetype at = all.size() - 1; at > row.countedUpTo; --at) {
        if (all[at].unicode() < 0x80 && all[at - 1].unicode() < 0x300) {
            row.countedGraphemes +=
                graphemeCount(all.sliced(row.countedUpTo, at - row.countedUpTo));
            row.countedUpTo = at;
            break;
        }
    }
    row.graphemes = row.countedGraphemes + graphemeCount(all.sliced(row.countedUpTo));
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
    const int cut = WrapPoint(top.text, CharsPerLine_);
    if (review_ != nullptr) {
        review_->lineLeaving(top.text, top.runs);
    }
    if (cut <= top.text.size()) {
        keepFrom(top, cut);
    } else {
        // The cut takes the whole text and the carriage return; the lone line feed stays.
        keepFrom(top, top.text.size());
        top.ending = Ending::Lf;
    }
    screenRows_ += rowsOf(top);
    ++trimCount_;
}

void OutputModel::keepFrom(Row& row, qsizetype cut) {
    const QString rest = row.text.sliced(cut);
    row.text.clear();
    row.graphemes = row.countedUpTo = row.countedGraphemes = 0;
    append(row, rest);
    dropFront(row.runs, cut);
}

int OutputModel::WrapPoint(QStringView text, int charsPerLine) {
    // One character past the first row tells whether the first row's last one combines with it.
    if (allSingle(text.first(std::min<qsizetype>(charsPerLine + 2, text.size())))) {
        for (qsizetype i = std::min<qsizetype>(charsPerLine + 1, text.size()); i >= 1; --i) {
            if (text[i - 1] == QLatin1Char(' ')) {
                return static_cast<int>(i);
            }
        }
        return charsPerLine;
    }
    qsizetype afterSpace = 0;
    qsizetype graphemes = 0;
    qsizetype start = 0;
    qsizetype rowEnd = -1;
    forEachGraphemeEnd(text, [&](qsizetype end) {
        ++graphemes;
        if (end - start == 1 && text[start] == QLatin1Char(' ')) {
            afterSpace = end;
        }
        if (graphemes == charsPerLine) {
            rowEnd = end;
        }
        start = end;
        return graphemes <= charsPerLine;
    });
    if (afterSpace > 0) {
        return static_cast<int>(afterSpace);
    }
    return static_cast<int>(rowEnd >= 0 ? rowEnd : text.size() + (charsPerLine - graphemes));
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
