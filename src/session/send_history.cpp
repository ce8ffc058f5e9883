/*
 * Keeps sent lines for stepping back and forth; a position equal to the number of lines stands for
 * the unsent draft.
 */
#include "session/send_history.h"

namespace tavolin {

void SendHistory::add(const QString& line) {
    if (!line.isEmpty() && (lines_.isEmpty() || lines_.last() != line)) {
        lines_.append(line);
        if (lines_.size() > MaxLines) {
            lines_.removeFirst();
        }
    }
    position_ = lines_.size();
    draft_.clear();
}

// The draft is saved only on leaving it, so further steps back do not overwrite it with a recalled
// line.
QString SendHistory::previous(const QString& current) {
    if (position_ == lines_.size()) {
        draft_ = current;
    }
    if (position_ > 0) {
        --position_;
    }
    return lines_.isEmpty() ? current : lines_[position_];
}

QString SendHistory::next() {
    if (position_ < lines_.size()) {
        ++position_;
    }
    return position_ == lines_.size() ? draft_ : lines_[position_];
}

}  // namespace tavolin
