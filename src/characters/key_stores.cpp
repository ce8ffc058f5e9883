#include "characters/key_stores.h"

#include <fcntl.h>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <utility>

#include "characters/password_protector.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

constexpr mode_t FileMode = 0600;
constexpr mode_t DirectoryMode = 0700;
constexpr mode_t OthersBits = 077;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Closes a descriptor however the function that opened it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The program's own configuration directory, made when missing and kept to its owner.
QString prepareDirectory(const QString& directory) {
    const QString parent = QFileInfo(directory).absolutePath();
    if (!QDir().mkpath(parent)) {
        return u"The directory %1 could not be made."_s.arg(QDir::toNativeSeparators(parent));
    }
    if (::mkdir(encoded(directory).constData(), DirectoryMode) != 0 && errno != EEXIST) {
        return u"The directory %1 could not be made: %2"_s.arg(QDir::toNativeSeparators(directory),
                                                               systemError());
    }
    struct stat info {};
    if (::stat(encoded(directory).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return u"%1 is not a directory."_s.arg(QDir::toNativeSeparators(directory));
    }
    if ((info.st_mode & 07777) != DirectoryMode &&
        ::chmod(encoded(directory).constData(), DirectoryMode) != 0) {
        return u"The directory %1 could not be kept to you alone: %2"_s.arg(
            QDir::toNativeSeparators(directory), systemError());
    }
    return {};
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

void syncDirectory(const QString& directory) {
    const int fd = ::open(encoded(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

KeyPlaces KeyPlaces::standard() {
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return {u"Tavolin"_s, QDir(directory).filePath(u"password.key"_s)};
}

// ---- Key file ----

KeyFileStore::KeyFileStore(QString path, QObject* parent)
    : KeyStore(parent), path_(std::move(path)) {}

QString KeyFileStore::place() const {
    return u"the file %1"_s.arg(QDir::toNativeSeparators(path_));
}

void KeyFileStore::fetch(std::function<void(const KeyAnswer&)> done) {
    done(read());
}

void KeyFileStore::keep(const QByteArray& key, std::function<void(const QString&)> done) {
    done(create(key));
}

KeyAnswer KeyFileStore::read() const {
    using Kind = KeyAnswer::Kind;
    const QString shown = QDir::toNativeSeparators(path_);
    // O_NONBLOCK: a pipe put in the key's place must not stop the program.
    const Descriptor file(::open(encoded(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            return {Kind::Missing, {}, {}, {}};
        }
        return {Kind::Unusable,
                {},
                u"The key file %1 cannot be read: %2"_s.arg(shown, systemError()),
                {}};
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {Kind::Unusable, {}, u"The key file %1 is not a plain file."_s.arg(shown), {}};
    }
    if (info.st_size != PasswordProtector::KeyBytes) {
        return {Kind::Unusable,
                {},
                u"The key file %1 holds %2 bytes instead of %3."_s.arg(shown)
                    .arg(info.st_size)
                    .arg(PasswordProtector::KeyBytes),
                {}};
    }
    QByteArray key(PasswordProtector::KeyBytes, Qt::Uninitialized);
    if (::read(file.get(), key.data(), static_cast<size_t>(key.size())) != key.size()) {
        return {Kind::Unusable,
                {},
                u"The key file %1 cannot be read: %2"_s.arg(shown, systemError()),
                {}};
    }
    QString notice;
    if ((info.st_mode & OthersBits) != 0) {
        notice =
            ::fchmod(file.get(), FileMode) == 0
                ? u"The key file %1 could be read by other users; now only you can read it."_s.arg(
                      shown)
                : u"The key file %1 can be read by other users: %2"_s.arg(shown, systemError());
    }
    return {Kind::Found, key, {}, notice};
}

QString KeyFileStore::create(const QByteArray& key) const {
    const QString directory = QFileInfo(path_).absolutePath();
    if (QString problem = prepareDirectory(directory); !problem.isEmpty()) {
        return problem;
    }
    const QString shown = QDir::toNativeSeparators(path_);
    // O_EXCL: a key that is already there is never replaced.
    const Descriptor file(
        ::open(encoded(path_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode));
    if (file.get() < 0) {
        return u"The key file %1 could not be made: %2"_s.arg(shown, systemError());
    }
    QString problem;
    if (::fchmod(file.get(), FileMode) != 0 || !writeAll(file.get(), key) ||
        ::fsync(file.get()) != 0) {
        problem = u"The key file %1 could not be written: %2"_s.arg(shown, systemError());
        ::unlink(encoded(path_).constData());
    }
    syncDirectory(directory);
    return problem;
}

// ---- Desktop secret store ----

SecretServiceStore::SecretServiceStore(QString service, QObject* parent)
    : KeyStore(parent), service_(std::move(service)) {}

QString SecretServiceStore::place() const {
    return u"the desktop's secret store"_s;
}

// The jobs have no parent and delete themselves when finished: the store's backend still holds
// them while it works, so they must outlive a store that is gone before they finish.
void SecretServiceStore::fetch(std::function<void(const KeyAnswer&)> done) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(QLatin1String(KeyName));
    connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job* finished) {
        using Kind = KeyAnswer::Kind;
        if (finished->error() == QKeychain::EntryNotFound) {
            done({Kind::Missing, {}, {}, {}});
            return;
        }
        if (finished->error() != QKeychain::NoError) {
            done({Kind::NoAnswer, {}, finished->errorString(), {}});
            return;
        }
        const QString text = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
        const auto key = QByteArray::fromBase64Encoding(
            text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!key || key.decoded.size() != PasswordProtector::KeyBytes) {
            done({Kind::Unusable,
                  {},
                  u"The password key in the desktop's secret store is damaged."_s,
                  {}});
            return;
        }
        done({Kind::Found, key.decoded, {}, {}});
    });
    job->start();
}

void SecretServiceStore::keep(const QByteArray& key, std::function<void(const QString&)> done) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(QLatin1String(KeyName));
    job->setTextData(QString::fromLatin1(key.toBase64()));
    connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job* finished) {
        done(finished->error() == QKeychain::NoError ? QString() : finished->errorString());
    });
    job->start();
}

}  // namespace tavolin
