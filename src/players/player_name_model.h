#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace tavolin {

// One sorted list of the player list window: names in alphabetical order whatever the order
// they are added in, a name that is there already added again. Names added during one received
// chunk are gathered and merged in at once when it ends, so a reply of any length costs one
// pass over the list per chunk rather than one per name.
class PlayerNameModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Alphabetical regardless of letter case; names that differ only in case keep a fixed order.
    static bool lessName(const QString& left, const QString& right);

    void add(const QString& name);
    void clear();
    // Every name, the ones not yet merged in included.
    int count() const;
    // Merges the added names into the list the views show.
    void flush();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<QString> names_;
    std::vector<QString> pending_;
};

}  // namespace tavolin
