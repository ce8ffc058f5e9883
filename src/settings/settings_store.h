#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "settings/settings_file.h"

namespace tavolin {

// The one settings file the program runs with, made once at start-up with the directory it
// lives in and handed to everything that reads or saves settings. Its rewrites are locked, so
// two windows, or two copies of the program in one folder, never lose each other's change.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    explicit SettingsStore(QString directory, QObject* parent = nullptr);

    // Where "TAVOLIN.INI" lives: the program's working directory.
    const QString& directory() const { return directory_; }
    QString path() const { return file_.path(); }

    // As SettingsFile does, each rewrite reading the file anew under the lock.
    LoadResult LoadSettings() const { return file_.LoadSettings(); }
    QString UpdateSettingsSection(const QString& header, const QStringList& entries);
    QString UpdateSettingsEntry(const QString& header, const QString& key, const QString& value);
    // Replaces the section `header` by the entries `entries` makes of the settings as the file
    // holds them at the moment of the rewrite, under its lock.
    QString UpdateSettingsSection(const QString& header,
                                  const std::function<QStringList(const LoadedSettings&)>& entries);

signals:
    // The file was rewritten by this store.
    void changed();

private:
    QString told(QString problem);

    QString directory_;
    SettingsFile file_;
};

}  // namespace tavolin
