#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tavolin::testing {

// A fresh working directory whose settings file points COM 2 at `com2Device` and ends with
// `moreSettings`; the program started inside it opens that device. The previous working
// directory comes back on destruction.
class SessionDirectory {
public:
    explicit SessionDirectory(const QByteArray& com2Device, const QByteArray& moreSettings = {});
    ~SessionDirectory();
    SessionDirectory(const SessionDirectory&) = delete;
    SessionDirectory& operator=(const SessionDirectory&) = delete;

    bool isValid() const { return valid_; }

private:
    QString previous_;
    QTemporaryDir directory_;
    bool valid_ = false;
};

}  // namespace tavolin::testing
