#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>

class QFileSystemModel;

namespace tavolin {

// The entries of one directory of a file system model as a flat list of one column, as the log
// dialog's lists show them. A list showing one branch of the whole tree would look empty or
// short to screen readers, which count the top rows and all columns of a list's model. It
// follows what a file system model reports of a directory: entries made, removed, changed and
// sorted (such a model never moves rows or starts afresh).
class DirectoryEntries : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit DirectoryEntries(QFileSystemModel* entries, QObject* parent = nullptr);

    // Follows another file system model, which lists nothing until a directory is set.
    void setSourceModel(QAbstractItemModel* entries) override;
    // Lists the entries of `directory`.
    void setDirectory(const QString& directory);

    QString fileName(const QModelIndex& entry) const;
    QString filePath(const QModelIndex& entry) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& entry) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    QFileSystemModel* entries() const;
    bool isDirectory(const QModelIndex& parent) const;
    void forwardLayoutChanging(const QList<QPersistentModelIndex>& parents,
                               QAbstractItemModel::LayoutChangeHint hint);
    void forwardLayoutChanged(const QList<QPersistentModelIndex>& parents,
                              QAbstractItemModel::LayoutChangeHint hint);

    QList<QMetaObject::Connection> sourceConnections_;
    QPersistentModelIndex directory_;
    bool relisting_ = false;
    // Across a layout change of the listed directory: the proxy's persistent entries and where
    // they stood in the source.
    bool layoutChanging_ = false;
    QModelIndexList layoutEntries_;
    QList<QPersistentModelIndex> layoutSources_;
};

}  // namespace tavolin
