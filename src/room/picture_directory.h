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
    // Which directory the path leads to now: none, or its device and inode.
    struct Identity {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity identify(const QString& directory);

    // Watches `directory` and lists it.
    void list(const QString& directory, const Identity& identity);

    // Changes inside the directory come from the watcher. The directory's coming, going or
    // being replaced (renamed over, a link pointed elsewhere) shows in its identity, looked at
    // on every room line: no folder above it is watched, as that would wake the program for
    // every change beside it.
    QFileSystemWatcher watcher_;
    QString directory_;
    Identity identity_;
    bool current_ = false;  // the listing is the directory's as it is now
    // The directory's entries by their name with letters folded as strcasecmp folds them.
    QHash<QByteArray, QList<QByteArray>> entries_;
};

}  // namespace tavolin
