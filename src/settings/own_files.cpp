#include "settings/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

// As many links as the system follows before it gives up.
constexpr int MaxLinks = 40;
// How often a name that changed between the look at it and the open is looked at again.
constexpr int MaxTries = 3;

int openRetrying(const QByteArray& name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

OwnFile refused(OwnFile file, WriteRefusal refusal, const QString& name) {
    file.error = EPERM;
    file.refusal = refusal;
    file.refusedName = name;
    return file;
}

OwnFile failed(OwnFile file, int error) {
    file.error = error;
    return file;
}

// A file that was opened, or the reason it is not written, from what its descriptor shows.
OwnFile checkOpened(OwnFile file, int fd, OwnFile::Mode mode) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(file, error);
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(fd);
        return refused(
            file,
            S_ISREG(status.st_mode) ? WriteRefusal::OtherUsersFile : WriteRefusal::NotRegularFile,
            file.path);
    }
    // Emptied only now: another user's file, or a pipe, is never cut short.
    if (mode == OwnFile::Mode::Truncate && !file.created && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(file, error);
    }
    file.descriptor = fd;
    return file;
}

}  // namespace

LinkEnd followOwnLinks(const QString& path) {
    LinkEnd end;
    end.path = path;
    for (int hops = 0; hops < MaxLinks; ++hops) {
        const QByteArray name = QFile::encodeName(end.path);
        struct stat status {};
        if (::lstat(name.constData(), &status) != 0) {
            end.error = errno == ENOENT ? 0 : errno;
            return end;
        }
        if (!S_ISLNK(status.st_mode)) {
            end.exists = true;
            end.type = status.st_mode & S_IFMT;
            end.owner = status.st_uid;
            return end;
        }
        if (status.st_uid != ::geteuid() && status.st_uid != 0) {
            end.otherUsersLink = end.path;
            return end;
        }
        QByteArray link(static_cast<qsizetype>(PATH_MAX), '\0');
        const ssize_t size =
            ::readlink(name.constData(), link.data(), static_cast<std::size_t>(link.size()));
        if (size <= 0 || size >= link.size()) {
            end.error = size < 0 ? errno : ENAMETOOLONG;
            return end;
        }
        link.truncate(size);
        end.path = QFileInfo(end.path).dir().filePath(QFile::decodeName(link));
    }
    end.error = ELOOP;
    return end;
}

OwnFile openOwnFile(const QString& path, OwnFile::Mode mode) {
    const int access = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                       (mode == OwnFile::Mode::Append ? O_APPEND : 0);
    OwnFile file;
    for (int tries = 0; tries < MaxTries; ++tries) {
        const LinkEnd end = followOwnLinks(path);
        file.path = end.path;
        if (!end.otherUsersLink.isEmpty()) {
            return refused(file, WriteRefusal::OtherUsersLink, end.otherUsersLink);
        }
        if (end.error != 0) {
            return failed(file, end.error);
        }
        // Checked before the open as well, since opening a device may act on it.
        if (end.exists && end.type == S_IFDIR) {
            return failed(file, EISDIR);
        }
        if (end.exists && end.type != S_IFREG) {
            return refused(file, WriteRefusal::NotRegularFile, end.path);
        }
        if (end.exists && end.owner != ::geteuid()) {
            return refused(file, WriteRefusal::OtherUsersFile, end.path);
        }
        const QByteArray name = QFile::encodeName(end.path);
        // O_NOFOLLOW and O_EXCL: what stands there now is the file looked at, or nothing;
        // a link put in its place meanwhile fails the open, and the name is looked at again.
        const int fd = end.exists ? openRetrying(name, access)
                                  : openRetrying(name, access | O_CREAT | O_EXCL, NewFileMode);
        if (fd >= 0) {
            file.created = !end.exists;
            return checkOpened(file, fd, mode);
        }
        if (errno == ENXIO) {
            // A pipe with no reader, or a socket, put there meanwhile.
            return refused(file, WriteRefusal::NotRegularFile, end.path);
        }
        const bool changed = errno == ELOOP || errno == (end.exists ? ENOENT : EEXIST);
        if (!changed) {
            return failed(file, errno);
        }
    }
    return failed(file, ELOOP);
}

int createNewFile(const QString& path) {
    return openRetrying(QFile::encodeName(path),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
}

QString OwnFile::refusalText() const {
    const QString name = QDir::toNativeSeparators(refusedName);
    switch (refusal) {
        case WriteRefusal::OtherUsersLink:
            return u"%1 is a link that another user made; Tavolin does not write through it."_s.arg(
                name);
        case WriteRefusal::OtherUsersFile:
            return u"%1 belongs to another user; Tavolin writes only to files of your own."_s.arg(
                name);
        case WriteRefusal::NotRegularFile:
            return u"%1 is not a regular file; Tavolin writes only to regular files."_s.arg(name);
        case WriteRefusal::None:
            break;
    }
    return {};
}

}  // namespace tavolin
