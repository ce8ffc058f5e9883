#include "session/output_model.h"

#include <cmath>

namespace tavolin {

OutputModel::OutputModel(int charsPerLine) : CharsPerLine_(charsPerLine) {
    rows_.emplace_back();
}

void OutputModel::addLine(const QString& text, bool lineEnd) {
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
    open.text += text;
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
            return row.text.size() + 2;
        case Ending::Lf:
            return row.text.size() + 1;
        case Ending::Open:
            break;
    }
    return row.text.size();
}

qsizetype OutputModel::rowsOf(const Row& row) const {
    return std::max<qsizetype>(1, (lengthWithEnding(row) + CharsPerLine_ - 1) / CharsPerLine_);
}

void OutputModel::popTopLine() {
    screenRows_ -= rowsOf(rows_.front());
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
    if (cut <= top.text.size()) {
        top.text.remove(0, cut);
    } else {
        // The cut takes the whole text and the carriage return; the lone line feed stays.
        top.text.clear();
        top.ending = Ending::Lf;
    }
    screenRows_ += rowsOf(top);
    ++trimCount_;
}

int OutputModel::WrapPoint(QStringView text, int charsPerLine) {
    for (qsizetype i = std::min<qsizetype>(charsPerLine + 1, text.size()); i >= 1; --i) {
        if (text[i - 1] == QLatin1Char(' ')) {
            return static_cast<int>(i);
        }
    }
    return charsPerLine;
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
