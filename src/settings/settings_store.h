#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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
    // The settings as the file holds them now, read without creating or changing anything: what
    // a follower of changed() reloads. Nullopt when the file cannot be read.
    std::optional<LoadedSettings> readCurrent() const;
    QString UpdateSettingsSection(const QString& header, const QStringList& entries);
    QString UpdateSettingsEntry(const QString& header, const QString& key, const QString& value);
    // Replaces the section `header` by the entries `entries` makes of the settings as the file
    // holds them at the moment of the rewrite, under its lock.
    QString UpdateSettingsSection(const QString& header,
                                  const std::function<QStringList(const LoadedSettings&)>& entries);

signals:
    // The file was rewritten by this store: the section `header` ("[User Keys]") changed. Every
    // window of the program shares the one store, so each part that shows a section follows it
    // here, reloading only its own section and never saving what it reloaded.
    void changed(const QString& header);

private:
    QString told(const QString& header, QString problem);

    QString directory_;
    SettingsFile file_;
};

}  // namespace tavolin
