#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tavolin::testing {

// A small file system of its own (tmpfs) mounted on a temporary directory, for the faults of a
// real disk: filled up, writes fail with "No space left on device"; made read-only, even root
// cannot create a file in it. Only inside the private mount namespace of
// with_private_mounts.sh; elsewhere it is not valid and says why.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 256 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isValid() const { return mounted_; }
    QString whyNot() const { return whyNot_; }
    QString path() const { return directory_.path(); }
    QString filePath(const QString& name) const { return directory_.filePath(name); }

    // Takes every free block, so that the next write that needs one fails.
    bool fill();
    bool makeReadOnly();

private:
    QTemporaryDir directory_;
    bool mounted_ = false;
    QString whyNot_;
};

}  // namespace tavolin::testing
