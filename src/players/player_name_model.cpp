/*
 * Holds names in two vectors: the sorted one that views read through rowCount() and data(), and a
 * queue that add() fills without notifying any view. flush() sorts the queue, moves selected rows
 * to their new places and merges both vectors, so added names stay unseen until it runs. clear()
 * empties both.
 */
#include "players/player_name_model.h"

#include <algorithm>
#include <iterator>

namespace tavolin {

bool PlayerNameModel::lessName(const QString& left, const QString& right) {
    const int order = QString::compare(left, right, Qt::CaseInsensitive);
    // "Bob" and "bob" tie without case, so the exact comparison puts "Bob" first; only identical
    // strings count as equal.
    return order != 0 ? order < 0 : left < right;
}

void PlayerNameModel::add(const QString& name) {
    pending_.push_back(name);
}

void PlayerNameModel::clear() {
    pending_.clear();
    if (names_.empty()) {
        return;
    }
    // The last row is inclusive; an empty list would give -1, hence the return above.
    beginRemoveRows({}, 0, static_cast<int>(names_.size()) - 1);
    names_.clear();
    endRemoveRows();
}

int PlayerNameModel::count() const {
    return static_cast<int>(names_.size() + pending_.size());
}

void PlayerNameModel::flush() {
    if (pending_.empty()) {
        return;
    }
    std::stable_sort(pending_.begin(), pending_.end(), lessName);
    // The rows are re-laid out in one step; the selection follows its names through the
    // persistent indexes.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // Runs before the merge, which moves the strings out of names_.
        const auto row = static_cast<std::size_t>(index.row());
        // A name already listed stays ahead of equal new ones, behind every smaller one.
        const auto smaller =
            std::lower_bound(pending_.begin(), pending_.end(), names_[row], lessName) -
            pending_.begin();
        // With Bob, Dan listed and Al, Cy queued, Bob goes from row 0 to 1 and Dan from 1 to 3.
        after.append(createIndex(index.row() + static_cast<int>(smaller), 0));
    }
    std::vector<QString> merged;
    merged.reserve(names_.size() + pending_.size());
    // On ties std::merge takes from names_ first, which agrees with the lower_bound above.
    std::merge(std::make_move_iterator(names_.begin()), std::make_move_iterator(names_.end()),
               std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()),
               std::back_inserter(merged), lessName);
    names_.swap(merged);
    pending_.clear();
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

int PlayerNameModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant PlayerNameModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
        return {};
    }
    return names_[static_cast<std::size_t>(index.row())];
}

}  // namespace tavolin
