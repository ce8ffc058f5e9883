/*
 * Shows the children of one directory in a QFileSystemModel as the top rows of a one-column list.
 * A proxy row has the same number as its source row under directory_, so mapping either way needs
 * no table. setDirectory picks that directory inside a model reset, and afterwards the source's
 * signals about it are passed on as signals about the root, while those about other directories
 * are dropped. A source model must be set before setDirectory is called.
 */
#include "log/directory_entries.h"

#include <QFileSystemModel>

namespace tavolin {

DirectoryEntries::DirectoryEntries(QFileSystemModel* entries, QObject* parent)
    : QAbstractProxyModel(parent) {
    setSourceModel(entries);
}

void DirectoryEntries::setSourceModel(QAbstractItemModel* entries) {
    // entries() casts the source without a check, so a model of another type is caught only here,
    // in builds with asserts on.
    Q_ASSERT(!entries || qobject_cast<QFileSystemModel*>(entries));
    for (const QMetaObject::Connection& connection : std::as_const(sourceConnections_)) {
        disconnect(connection);
    }
    sourceConnections_.clear();
    // With no directory, rowCount() is 0 and isDirectory() refuses all signals until setDirectory
    // runs.
    directory_ = QPersistentModelIndex();
    layoutChanging_ = false;
    layoutEntries_.clear();
    layoutSources_.clear();
    QAbstractProxyModel::setSourceModel(entries);
    if (!entries) {
        return;
    }
    sourceConnections_ = {
        connect(entries, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& under, int first, int last) {
                    // Both halves of an insertion or removal pass the same test, because a begin
                    // without its end would leave the change unfinished for the views. Row numbers
                    // carry over as they are; only the parent becomes the root.
                    if (!relisting_ && isDirectory(under)) {
                        beginInsertRows({}, first, last);
                    }
                }),
        connect(entries, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& under) {
                    if (!relisting_ && isDirectory(under)) {
                        endInsertRows();
                    }
                }),
        connect(entries, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex& under, int first, int last) {
                    if (!relisting_ && isDirectory(under)) {
                        beginRemoveRows({}, first, last);
                    }
                }),
        connect(entries, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex& under) {
                    if (!relisting_ && isDirectory(under)) {
                        endRemoveRows();
                    }
                }),
        connect(entries, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QList<int>& roles) {
                    // A change of rows 2 to 5 across columns 0 to 3 goes out as rows 2 to 5 of
                    // column 0; one that starts at a later column touches nothing shown here.
                    if (!relisting_ && isDirectory(topLeft.parent()) && topLeft.column() == 0) {
                        emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), 0),
                                         roles);
                    }
                }),
        connect(entries, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &DirectoryEntries::forwardLayoutChanging),
        connect(entries, &QAbstractItemModel::layoutChanged, this,
                &DirectoryEntries::forwardLayoutChanged),
    };
}

bool DirectoryEntries::isDirectory(const QModelIndex& parent) const {
    // Without the validity check an unset directory_ would equal the invalid parent of the
    // source's own top rows, and their signals would be passed on.
    return directory_.isValid() && parent == directory_;
}

QFileSystemModel* DirectoryEntries::entries() const {
    return static_cast<QFileSystemModel*>(sourceModel());
}

void DirectoryEntries::setDirectory(const QString& directory) {
    // What the model reports while it finds the directory is part of the new listing.
    beginResetModel();
    relisting_ = true;
    // The source reads directories in the background, so entries found after this call arrive as
    // ordinary insertions. An invalid index leaves the list empty.
    directory_ = entries()->setRootPath(directory);
    relisting_ = false;
    endResetModel();
}

QString DirectoryEntries::fileName(const QModelIndex& entry) const {
    return entries()->fileName(mapToSource(entry));
}

QString DirectoryEntries::filePath(const QModelIndex& entry) const {
    return entries()->filePath(mapToSource(entry));
}

void DirectoryEntries::forwardLayoutChanging(const QList<QPersistentModelIndex>& parents,
                                             QAbstractItemModel::LayoutChangeHint hint) {
    if (relisting_ || !(parents.isEmpty() || parents.contains(directory_))) {
        return;
    }
    layoutChanging_ = true;
    // Announced before the persistent entries are collected, so that those a view makes in answer
    // are collected too.
    emit layoutAboutToBeChanged({}, hint);
    layoutEntries_ = persistentIndexList();
    layoutSources_.clear();
    for (const QModelIndex& entry : layoutEntries_) {
        // The source moves its own persistent indexes while it sorts. An entry at row 3 that sorts
        // to row 0 is found again through its source index, and forwardLayoutChanged then moves
        // the proxy's entry to row 0.
        layoutSources_.append(QPersistentModelIndex(mapToSource(entry)));
    }
}

void DirectoryEntries::forwardLayoutChanged(const QList<QPersistentModelIndex>&,
                                            QAbstractItemModel::LayoutChangeHint hint) {
    // Goes by whether the start of the change was passed on, not by the parents given now, so the
    // two signals stay paired.
    if (!layoutChanging_) {
        return;
    }
    layoutChanging_ = false;
    QModelIndexList moved;
    for (const QPersistentModelIndex& source : layoutSources_) {
        moved.append(mapFromSource(source));
    }
    changePersistentIndexList(layoutEntries_, moved);
    layoutEntries_.clear();
    layoutSources_.clear();
    emit layoutChanged({}, hint);
}

QModelIndex DirectoryEntries::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column != 0 || row < 0 || row >= rowCount()) {
        return {};
    }
    // The row alone identifies an entry, so no internal pointer is kept.
    return createIndex(row, 0);
}

QModelIndex DirectoryEntries::parent(const QModelIndex&) const {
    return {};
}

QModelIndex DirectoryEntries::sibling(int row, int column, const QModelIndex&) const {
    return index(row, column);
}

int DirectoryEntries::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !directory_.isValid() ? 0 : entries()->rowCount(directory_);
}

int DirectoryEntries::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

bool DirectoryEntries::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

bool DirectoryEntries::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && directory_.isValid() && entries()->canFetchMore(directory_);
}

void DirectoryEntries::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) {
        // Rows fetched this way come back through the insertion signals connected in
        // setSourceModel.
        entries()->fetchMore(directory_);
    }
}

QModelIndex DirectoryEntries::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !directory_.isValid()) {
        return {};
    }
    return entries()->index(proxyIndex.row(), 0, directory_);
}

QModelIndex DirectoryEntries::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.column() != 0 || sourceIndex.parent() != directory_) {
        return {};
    }
    return createIndex(sourceIndex.row(), 0);
}

}  // namespace tavolin
