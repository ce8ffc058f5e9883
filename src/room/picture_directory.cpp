#include "room/picture_directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <cctype>

#include "room/room_picture.h"

namespace tavolin {

namespace {

// The name as strcasecmp compares it: every byte through the locale's tolower.
QByteArray folded(const QByteArray& name) {
    QByteArray key = name;
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

}  // namespace

PictureDirectory::PictureDirectory(QObject* parent) : QObject(parent) {
    // Read again on the next room line, not at once: the directory may change many times
    // between two steps of the player.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { current_ = false; });
}

QImage PictureDirectory::load(const QString& picturePath, qint64 roomRef) {
    const QString path = findFile(RoomPicture::fileName(picturePath, roomRef));
    return path.isEmpty() ? QImage() : RoomPicture::read(path);
}

QString PictureDirectory::findFile(const QString& name) {
    const QFileInfo exact(name);
    // Only regular files: a pipe or a device of that name could keep the read waiting forever.
    if (exact.isFile()) {
        return name;
    }
    const QByteArray wanted = QFile::encodeName(exact.fileName());
    if (wanted.isEmpty()) {
        return {};
    }
    const QString directory = exact.path();
    const Identity identity = identify(directory);
    if (!current_ || directory != directory_ || identity != identity_) {
        list(directory, identity);
    }
    const auto spellings = entries_.constFind(folded(wanted));
    if (spellings == entries_.constEnd()) {
        return {};
    }
    QString found;
    for (const QByteArray& spelling : *spellings) {
        const QString candidate = directory + QLatin1Char('/') + QFile::decodeName(spelling);
        // Of several spellings the first in name order wins, whatever order the directory has.
        if (QFileInfo(candidate).isFile() && (found.isEmpty() || candidate < found)) {
            found = candidate;
        }
    }
    return found;
}

PictureDirectory::Identity PictureDirectory::identify(const QString& directory) {
    struct stat status {};
    if (::stat(QFile::encodeName(directory).constData(), &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
        return {};
    }
    return {true, static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
}

void PictureDirectory::list(const QString& directory, const Identity& identity) {
    if (const QStringList watched = watcher_.directories(); !watched.isEmpty()) {
        watcher_.removePaths(watched);
    }
    directory_ = directory;
    identity_ = identity;
    entries_.clear();
    // Watched before it is read, so that a change while reading is not missed. Where no watch
    // can be had, the directory is read on every room line, as without the listing.
    current_ = !identity.exists || watcher_.addPath(directory);
    if (!identity.exists) {
        return;
    }
    DIR* listing = ::opendir(QFile::encodeName(directory).constData());
    if (!listing) {
        current_ = false;
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        entries_[folded(name)].append(name);
    }
    ::closedir(listing);
}

}  // namespace tavolin
