/*
 * Mounts a size-limited tmpfs over a temporary directory and detaches it on destruction. The
 * constructor ends either with mounted_ set or with a reason in whyNot_. Check isValid before
 * fill: without the mount, the filler file would grow on the disk that holds the temporary
 * directory.
 */
#include "small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace tavolin::testing {

SmallDisk::SmallDisk(qint64 bytes) {
    if (qEnvironmentVariableIsEmpty("TAVOLIN_PRIVATE_MOUNTS")) {
        whyNot_ = QStringLiteral("no private mount namespace to mount a small disk in");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tavolin-test", QFile::encodeName(path()).constData(), "tmpfs", 0,
                options.constData()) != 0) {
        whyNot_ = QStringLiteral("cannot mount a small disk: ") +
                  QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH lets the unmount succeed while a file on it is still open.
    if (mounted_) {
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
    }
}

bool SmallDisk::fill() {
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
    }
    // Read errno now, since the next loop ends in a failed write that sets it again.
    const bool full = errno == ENOSPC;
    // A last partial block, then nothing at all.
    while (::write(fd, block.constData(), 1) > 0) {
    }
    ::close(fd);
    return full;
}

bool SmallDisk::makeReadOnly() {
    return ::mount(nullptr, QFile::encodeName(path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                   nullptr) == 0;
}

}  // namespace tavolin::testing
