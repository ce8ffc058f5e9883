/*
 * Moves the whole process into a temporary directory with a freshly written TAVOLIN.INI, and back
 * again on destruction.
 */
#include "session_directory.h"

#include <QDir>
#include <QFile>

namespace tavolin::testing {

SessionDirectory::SessionDirectory(const QByteArray& com2Device, const QByteArray& moreSettings)
    : previous_(QDir::currentPath()) {
    if (!directory_.isValid() || !QDir::setCurrent(directory_.path())) {
        return;
    }
    QFile settings(QStringLiteral("TAVOLIN.INI"));
    valid_ = settings.open(QIODevice::WriteOnly) &&
             settings.write(
                 "[Directories]\r\nProgramPath=\r\nPicturePath=\r\n\r\n"
                 "[Characters]\r\n\r\n[User Keys]\r\n\r\n[Ports]\r\nCOM2=" +
                 com2Device + "\r\n\r\n" + moreSettings) > 0;
}

SessionDirectory::~SessionDirectory() {
    // This runs before directory_ is destroyed, so the process has left the folder by the time it
    // is removed.
    QDir::setCurrent(previous_);
}

}  // namespace tavolin::testing
