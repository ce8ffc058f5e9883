#include "settings/settings_store.h"

#include <utility>

namespace tavolin {

SettingsStore::SettingsStore(QString directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), file_(directory_) {}

QString SettingsStore::UpdateSettingsSection(const QString& header, const QStringList& entries) {
    return told(file_.UpdateSettingsSection(header, entries));
}

QString SettingsStore::UpdateSettingsEntry(const QString& header, const QString& key,
                                           const QString& value) {
    return told(file_.UpdateSettingsEntry(header, key, value));
}

QString SettingsStore::UpdateSettingsSection(
    const QString& header, const std::function<QStringList(const LoadedSettings&)>& entries) {
    return told(file_.rewriteFile([&](const QByteArray& old) {
        LoadedSettings current;
        readSettings(old, current);
        return rewriteSection(old, header.toUtf8(), entries(current));
    }));
}

QString SettingsStore::told(QString problem) {
    if (problem.isEmpty()) {
        emit changed();
    }
    return problem;
}

}  // namespace tavolin
