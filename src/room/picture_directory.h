#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

namespace tavolin {

// The picture directory's listing, read once and again only after the directory changed: a
// room line arrives with every step the player takes, and most rooms have no picture.
class PictureDirectory : public QObject {
    Q_OBJECT
public:
    explicit PictureDirectory(QObject* parent = nullptr);

    // The picture of `roomRef` in `picturePath` (see RoomPicture), or a null image.
    QImage load(const QString& picturePath, qint64 roomRef);

    // The file `name` names, letter case aside; empty when there is no such regular file. Of
    // several spellings the exact one wins, then the first in name order.
    QString findFile(const QString& name);

private:
    // Lists `directory` and watches it, and the nearest folder above it that exists, so that
    // the directory's coming, going or being replaced is seen too.
    void list(const QString& directory);

    QFileSystemWatcher watcher_;
    QString directory_;
    bool current_ = false;  // the listing is the directory's as it is now
    // The directory's entries by their name with letters folded as strcasecmp folds them.
    QHash<QByteArray, QList<QByteArray>> entries_;
};

}  // namespace tavolin
