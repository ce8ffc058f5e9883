#include "log/session_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "settings/own_files.h"

namespace tavolin {

SessionLog::~SessionLog() {
    close();
}

bool SessionLog::refusesName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() || name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')) ||
           path.contains(QChar(0));
}

int SessionLog::open(const QString& path, Mode mode) {
    close();
    error_.clear();
    if (refusesName(path)) {
        return EINVAL;
    }
    // Only a regular file of the user's own takes the log: a pipe, a socket or a device could
    // hold the window in a write, and another user's file or link would get the session, or
    // steer it into one of the user's files. A directory gives the system's EISDIR.
    const OwnFile file =
        openOwnFile(path, mode == Mode::Append ? OwnFile::Mode::Append : OwnFile::Mode::Truncate);
    switch (file.refusal) {
        case WriteRefusal::None:
            break;
        case WriteRefusal::NotRegularFile:
            return refuseNotRegular(path);
        case WriteRefusal::OtherUsersLink:
        case WriteRefusal::OtherUsersFile:
            error_ = file.refusalText();
            return Refused;
    }
    if (!file.isOpen()) {
        return file.error;
    }
    descriptor_ = file.descriptor;
    fileName_ = path;
    atLineStart_ = true;
    return 0;
}

int SessionLog::refuseNotRegular(const QString& path) {
    error_ =
        path + QStringLiteral(" is not a regular file: a log is written only to a regular file.");
    return NotRegularFile;
}

void SessionLog::appendTimestamp() {
    const std::time_t now = clock_();
    if (now != stampSecond_) {
        std::tm local{};
        localtime_r(&now, &local);
        const auto twoDigits = [this](std::size_t at, int value) {
            stamp_[at] = static_cast<char>('0' + value / 10);
            stamp_[at + 1] = static_cast<char>('0' + value % 10);
        };
        twoDigits(1, local.tm_hour);
        twoDigits(4, local.tm_min);
        twoDigits(7, local.tm_sec);
        stampSecond_ = now;
    }
    pending_.append(stamp_.data(), static_cast<qsizetype>(stamp_.size()));
}

void SessionLog::append(QStringView text, bool lineEnd) {
    if (!isOpen()) {
        return;
    }
    if (timestamps_ && atLineStart_) {
        appendTimestamp();
    }
    atLineStart_ = lineEnd;
    // The log is written in UTF-8. A line of plain ASCII, the most of what servers send, goes
    // straight into the buffer, without a converted copy of each line.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QByteArray converted = ascii ? QByteArray() : text.toUtf8();
    const qsizetype size = ascii ? text.size() : converted.size();
    const qsizetype start = pending_.size();
    pending_.resize(start + size + (lineEnd ? 2 : 0));
    char* out = pending_.data() + start;
    if (ascii) {
        for (const QChar c : text) {
            *out++ = static_cast<char>(c.unicode());
        }
    } else {
        std::memcpy(out, converted.constData(), static_cast<std::size_t>(size));
        out += size;
    }
    if (lineEnd) {
        out[0] = '\r';
        out[1] = '\n';
    }
}

bool SessionLog::flush() {
    if (!isOpen()) {
        return true;
    }
    if (const int error = diskSync_->error.exchange(0)) {
        return fail(qt_error_string(error));
    }
    if (pending_.isEmpty()) {
        return true;
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0) {
        return fail(QStringLiteral("The file was removed."));
    }
    // The descriptor does not block: a write that cannot complete at once fails the log, so
    // that the window never waits on the file.
    const char* data = pending_.constData();
    qsizetype left = pending_.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return fail(
                QStringLiteral("The file takes no more text without holding up the window."));
        }
        if (written <= 0) {
            return fail(qt_error_string(written < 0 ? errno : ENOSPC));
        }
        // After a short write the next one takes the rest or says why it cannot.
        data += written;
        left -= written;
    }
    pending_.truncate(0);
    unsynced_ = true;
    return true;
}

bool SessionLog::sync() {
    if (!flush()) {
        return false;
    }
    if (isOpen() && unsynced_ && !diskSync_->busy) {
        startDiskSync();
    }
    return true;
}

void SessionLog::startDiskSync() {
    // A descriptor of its own, so that closing the log never pulls the file from under it.
    const int copy = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return;
    }
    unsynced_ = false;
    diskSync_->busy = true;
    QThreadPool::globalInstance()->start([copy, state = diskSync_] {
        // Devices and pipes have nothing to put on a disk.
        if (::fdatasync(copy) != 0 && errno != EINVAL && errno != EROFS) {
            state->error = errno;
        }
        ::close(copy);
        state->busy = false;
    });
}

bool SessionLog::close() {
    if (!isOpen()) {
        return true;
    }
    const bool written = flush();
    if (isOpen()) {
        if (unsynced_) {
            startDiskSync();
        }
        ::close(descriptor_);
        descriptor_ = -1;
    }
    // A later log starts with a clean slate; a sync still running reports to the old one.
    diskSync_ = std::make_shared<DiskSync>();
    pending_.clear();
    return written;
}

bool SessionLog::fail(const QString& reason) {
    error_ = reason;
    ::close(descriptor_);
    descriptor_ = -1;
    pending_.clear();
    unsynced_ = false;
    diskSync_ = std::make_shared<DiskSync>();
    return false;
}

LogOpenResult LogOpenResult::cancelled() {
    return {BadFileName, 64, {}};
}

LogOpenResult LogOpenResult::fromError(int error, const QString& description) {
    // The log's own reason for refusing a file is always shown.
    if (error != 0 && !description.isEmpty()) {
        return {OtherError, error, description};
    }
    switch (error) {
        case 0:
            return {};
        case EINVAL:
        case ENAMETOOLONG:
        case EILSEQ:
            return {BadFileName, 64, {}};
        case EISDIR:
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EPERM:
        case EROFS:
        case ELOOP:
            return {PathAccessError, 75, {}};
        default:
            return {OtherError, error,
                    description.isEmpty() ? qt_error_string(error) : description};
    }
}

}  // namespace tavolin
