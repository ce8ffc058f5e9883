/*
 * Passes saves on to the one SettingsFile and announces those that succeeded. The rewriting
 * methods all end in told(), which emits changed() with the section's header when there is no
 * warning. Followers get the current values from readCurrent(), which opens the file anew because
 * the store caches no settings.
 */
#include "settings/settings_store.h"

#include <QFile>
#include <utility>

namespace tavolin {

SettingsStore::SettingsStore(QString directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), file_(directory_) {}

QString SettingsStore::UpdateSettingsSection(const QString& header, const QStringList& entries) {
    return told(header, file_.UpdateSettingsSection(header, entries));
}

QString SettingsStore::UpdateSettingsEntry(const QString& header, const QString& key,
                                           const QString& value) {
    return told(header, file_.UpdateSettingsEntry(header, key, value));
}

QString SettingsStore::UpdateSettingsSection(
    const QString& header, const std::function<QStringList(const LoadedSettings&)>& entries) {
    // `entries` runs inside the locked rewrite, on settings parsed from the very bytes being
    // replaced, so it also sees what another window saved just before.
    return told(header, file_.rewriteFile([&](const QByteArray& old) {
        LoadedSettings current;
        readSettings(old, current);
        return rewriteSection(old, header.toUtf8(), entries(current));
    }));
}

std::optional<LoadedSettings> SettingsStore::readCurrent() const {
    QFile file(file_.path());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    LoadedSettings settings;
    // Starting values that readSettings() reads over; "/games" becomes "/games/", since both
    // fields must end in a slash.
    settings.ProgramPath = directory_ + u'/';
    settings.PicturePath = settings.ProgramPath;
    readSettings(file.readAll(), settings);
    return settings;
}

QString SettingsStore::told(const QString& header, QString problem) {
    if (problem.isEmpty()) {
        emit changed(header);
    }
    return problem;
}

}  // namespace tavolin
