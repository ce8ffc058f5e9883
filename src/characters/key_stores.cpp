#include "characters/key_stores.h"

#include <fcntl.h>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "characters/password_protector.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

constexpr mode_t FileMode = 0600;
constexpr mode_t DirectoryMode = 0700;
// The bits for group and others: 0640 & 077 gives 040, so a key file with that mode counts as
// readable by others.
constexpr mode_t OthersBits = 077;
// Only the write bits of group and others: 0644 & 022 is 0 and passes, 0664 & 022 is 020 and is
// refused.
constexpr mode_t WritableByOthers = 022;

// Reads errno, so it must be called before any other system call, even a close, can overwrite the
// reason.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Closes a descriptor however the function that opened it ends.
class Descriptor {
public:
    // Takes over the descriptor. A negative one is accepted, so the result of a failed open can be
    // wrapped first and tested through get().
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same number twice, and by then that number might belong to another
    // open file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

QString modeText(mode_t mode) {
    // The mask drops the file type bits: 0100664 becomes 0664 in the message.
    return u"0"_s + QString::number(mode & 0777, 8);
}

// Why a key kept behind `info` cannot be trusted, or an empty text. The key file and its
// directory must be the user's own, changeable by nobody else, and never a link to elsewhere:
// whoever can change the key can read every password sealed with it.
QString untrusted(const QString& what, const QString& path, const struct stat& info) {
    const QString shown = QDir::toNativeSeparators(path);
    // Links are tested first because a link's own mode usually shows write access for all, which
    // would give a misleading reason further down.
    if (S_ISLNK(info.st_mode)) {
        return u"The %1 %2 is a symbolic link; put the %1 itself there."_s.arg(what, shown);
    }
    if (info.st_uid != ::geteuid()) {
        return u"The %1 %2 belongs to another user; Tavolin uses only a key of your own."_s.arg(
            what, shown);
    }
    if ((info.st_mode & WritableByOthers) != 0) {
        return u"The %1 %2 can be changed by other users (mode %3); Tavolin uses a key there "
               u"only once no one else can change it (chmod go-w)."_s.arg(what, shown,
                                                                          modeText(info.st_mode));
    }
    return {};
}

// The key's directory, opened without following a link to it.
struct OpenedDirectory {
    int fd = -1;
    bool missing = false;
    QString problem;
    mode_t mode = 0;  // as it was opened
};

OpenedDirectory openDirectory(const QString& directory) {
    const QByteArray name = encoded(directory);
    const QString shown = QDir::toNativeSeparators(directory);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return {-1, true, {}};
        }
        const QString problem =
            errno == ENOTDIR
                ? u"%1 is not a directory."_s.arg(shown)
                : u"The key directory %1 cannot be opened: %2"_s.arg(shown, systemError());
        struct stat link {};
        if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return {-1, false, untrusted(u"key directory"_s, directory, link)};
        }
        return {-1, false, problem};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const QString problem =
            u"The key directory %1 cannot be examined: %2"_s.arg(shown, systemError());
        ::close(fd);
        return {-1, false, problem};
    }
    if (QString problem = untrusted(u"key directory"_s, directory, info); !problem.isEmpty()) {
        ::close(fd);
        return {-1, false, problem};
    }
    return {fd, false, {}, info.st_mode};
}

// The program's own configuration directory, made when missing and kept to its owner.
OpenedDirectory prepareDirectory(const QString& directory) {
    // Only the parents are made with the usual mode. The last directory is made by mkdir() with
    // 0700, so a new one is never open to others, even for a moment.
    const QString parent = QFileInfo(directory).absolutePath();
    if (!QDir().mkpath(parent)) {
        return {-1, false,
                u"The directory %1 could not be made."_s.arg(QDir::toNativeSeparators(parent))};
    }
    // EEXIST is no failure here: openDirectory() then decides whether what is already there can be
    // used.
    if (::mkdir(encoded(directory).constData(), DirectoryMode) != 0 && errno != EEXIST) {
        return {-1, false,
                u"The directory %1 could not be made: %2"_s.arg(QDir::toNativeSeparators(directory),
                                                                systemError())};
    }
    OpenedDirectory opened = openDirectory(directory);
    // The directory can vanish between mkdir() and the open. openDirectory() gives no text for a
    // missing one, so it is added here for create() to return.
    if (opened.missing) {
        opened.problem =
            u"The directory %1 could not be made."_s.arg(QDir::toNativeSeparators(directory));
    }
    if (opened.fd < 0) {
        return opened;
    }
    struct stat info {};
    // The mask 07777 takes in the setuid, setgid and sticky bits, so 02700 is corrected as well as
    // 0755. A directory that others can write to does not get this far, as openDirectory() refuses
    // it.
    if (::fstat(opened.fd, &info) == 0 && (info.st_mode & 07777) != DirectoryMode &&
        ::fchmod(opened.fd, DirectoryMode) != 0) {
        opened.problem = u"The directory %1 could not be kept to you alone: %2"_s.arg(
            QDir::toNativeSeparators(directory), systemError());
        ::close(opened.fd);
        opened.fd = -1;
    }
    return opened;
}

// write() may take only part of the data: if it takes 20 of 32 bytes, the next round writes the
// other 12 from offset 20. An interrupted call is repeated, and a result of 0 counts as failure so
// the loop cannot run forever.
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

// `done` runs before this call returns, so the caller must have its own state ready beforehand.
void KeyFileStore::fetch(std::function<void(const KeyAnswer&)> done) {
    done(read());
}

void KeyFileStore::keep(const QByteArray& key, std::function<void(const QString&)> done) {
    done(create(key));
}

KeyAnswer KeyFileStore::read() const {
    using Kind = KeyAnswer::Kind;
    const QString shown = QDir::toNativeSeparators(path_);
    const OpenedDirectory opened = openDirectory(QFileInfo(path_).absolutePath());
    if (opened.missing) {
        return {Kind::Missing, {}, {}, {}};
    }
    const Descriptor directory(opened.fd);
    const QByteArray name = encoded(QFileInfo(path_).fileName());
    if (directory.get() < 0) {
        // With no key there yet nothing is trusted: the secret store may still take the key,
        // and a key file is never made in such a directory.
        struct stat info {};
        if (::lstat(encoded(path_).constData(), &info) != 0 && errno == ENOENT) {
            return {Kind::Missing, {}, {}, {}};
        }
        return {Kind::Unusable, {}, opened.problem, {}};
    }
    // O_NOFOLLOW: a link in the key's place is refused, never followed. O_NONBLOCK: a pipe put
    // there must not stop the program.
    const Descriptor file(::openat(directory.get(), name.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            return {Kind::Missing, {}, {}, {}};
        }
        struct stat link {};
        if (errno == ELOOP &&
            ::fstatat(directory.get(), name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode)) {
            return {Kind::Unusable, {}, untrusted(u"key file"_s, path_, link), {}};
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
    if (QString problem = untrusted(u"key file"_s, path_, info); !problem.isEmpty()) {
        return {Kind::Unusable, {}, problem, {}};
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
    // The user's own file in the user's own directory, only readable or enterable by others:
    // kept, and tightened through the descriptors, which are the file and the directory
    // themselves and never a link's target.
    QStringList notices;
    if ((info.st_mode & OthersBits) != 0) {
        notices << (::fchmod(file.get(), FileMode) == 0
                        ? u"The key file %1 could be read by other users; now only you can read "
                          u"it."_s.arg(shown)
                        : u"The key file %1 can be read by other users: %2"_s.arg(shown,
                                                                                  systemError()));
    }
    if ((opened.mode & OthersBits) != 0) {
        const QString place = QDir::toNativeSeparators(QFileInfo(path_).absolutePath());
        notices << (::fchmod(directory.get(), DirectoryMode) == 0
                        ? u"The key directory %1 could be entered by other users; now only you "
                          u"can enter it."_s.arg(place)
                        : u"The key directory %1 can be entered by other users: %2"_s.arg(
                              place, systemError()));
    }
    return {Kind::Found, key, {}, notices.join(u' ')};
}

QString KeyFileStore::create(const QByteArray& key) const {
    const OpenedDirectory opened = prepareDirectory(QFileInfo(path_).absolutePath());
    if (opened.fd < 0) {
        return opened.problem;
    }
    const Descriptor directory(opened.fd);
    const QString shown = QDir::toNativeSeparators(path_);
    const QByteArray name = encoded(QFileInfo(path_).fileName());
    // O_EXCL: a key that is already there, or a link planted in its place, is never written
    // through.
    const Descriptor file(::openat(directory.get(), name.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode));
    // A key file that already exists ends here as well, with the system's reason and its content
    // untouched.
    if (file.get() < 0) {
        return u"The key file %1 could not be made: %2"_s.arg(shown, systemError());
    }
    QString problem;
    // fchmod() sets the exact mode whatever the umask took away, and fsync() brings the bytes to
    // disk before success is reported. The chain stops at the first failure, so errno still
    // belongs to that step. A file that failed is removed, since what is left of it would block
    // the next attempt through O_EXCL.
    if (::fchmod(file.get(), FileMode) != 0 || !writeAll(file.get(), key) ||
        ::fsync(file.get()) != 0) {
        problem = u"The key file %1 could not be written: %2"_s.arg(shown, systemError());
        ::unlinkat(directory.get(), name.constData(), 0);
    }
    ::fsync(directory.get());
    return problem;
}

// ---- Desktop secret store ----

bool secretStoreMissing(const QString& words) {
    // The words come from D-Bus, libsecret, KWallet or QtKeychain, which number none of these
    // cases apart.
    static const QStringList missing = {
        u"not provided by any .service files"_s,  // no service on the bus
        u"ServiceUnknown"_s,
        u"does not exist at path"_s,  // no such collection, such as "login"
        u"UnknownObject"_s,
        u"No such secret collection"_s,
        u"Could not connect"_s,  // no bus
        u"autolaunch"_s,
        u"NoServer"_s,
        u"No keychain service available"_s,
    };
    return std::any_of(missing.begin(), missing.end(), [&words](const QString& sign) {
        return words.contains(sign, Qt::CaseInsensitive);
    });
}

SecretServiceStore::SecretServiceStore(QString service, QObject* parent)
    : KeyStore(parent), service_(std::move(service)) {}

QString SecretServiceStore::place() const {
    return u"the desktop's secret store"_s;
}

// The jobs have no parent and delete themselves when finished: the store's backend still holds
// them while it works, so they must outlive a store that is gone before they finish.
void SecretServiceStore::fetch(std::function<void(const KeyAnswer&)> done) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    // Without a secret store the job must fail rather than keep the key in plain settings.
    job->setInsecureFallback(false);
    job->setKey(QLatin1String(KeyName));
    // With `this` as context the callback is dropped when the store is destroyed, although the job
    // itself runs on.
    connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job* finished) {
        using Kind = KeyAnswer::Kind;
        // The store did answer but holds no key, which differs from the errors below, where it is
        // unknown whether a key exists.
        if (finished->error() == QKeychain::EntryNotFound) {
            done({Kind::Missing, {}, {}, {}});
            return;
        }
        if (finished->error() != QKeychain::NoError) {
            done({Kind::NoAnswer, {}, finished->errorString(), {}});
            return;
        }
        const QString text = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
        // Decoding is strict: by default stray characters would be skipped, and damaged text could
        // pass as a different key.
        const auto key = QByteArray::fromBase64Encoding(
            text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        // Damage is reported as Unusable, not Missing, so the entry is not taken for a place where
        // no key was ever kept.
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
    // The key is raw bytes, so it is stored as Base64 text, the form fetch() decodes: 32 bytes
    // become 44 characters.
    job->setTextData(QString::fromLatin1(key.toBase64()));
    connect(job, &QKeychain::Job::finished, this, [done](QKeychain::Job* finished) {
        // An empty text means success, as it does for the key file.
        done(finished->error() == QKeychain::NoError ? QString() : finished->errorString());
    });
    job->start();
}

}  // namespace tavolin
