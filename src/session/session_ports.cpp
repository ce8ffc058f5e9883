// The ports as the port dialog offers them: what each one opens, and the one last opened.
#include <QDir>

#include "session/session.h"

namespace tavolin {

QList<PortDescription> Session::portDescriptions() const {
    return describePorts(portDevices_);
}

int Session::portToOffer() const {
    return lastPortIndex_.value_or(LineSettings{}.portIndex);
}

void Session::rememberPort(int portIndex) {
    // The file is written only for a change: without an entry, it stands for the default.
    if (portToOffer() == portIndex) {
        return;
    }
    lastPortIndex_ = portIndex;
    // Not remembering it costs the player one click next time: no warning for that.
    SettingsFile(QDir::currentPath())
        .UpdateSettingsSection(QLatin1String(SettingsFile::PortDialogHeader),
                               {QStringLiteral("Port=COM%1").arg(portIndex + 1)});
}

}  // namespace tavolin
