#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <optional>
#include <utility>

#include "highlights/highlights.h"
#include "serial/port_descriptions.h"
#include "settings/settings_file.h"

namespace tavolin {

class SettingsStore;

// The settings a session runs with, as "TAVOLIN.INI" gave them at start-up, and the saving of
// the ones that change while it runs: the options, the zoom, the windows' places, the port last
// opened and the highlights.
class SessionSettings {
public:
    explicit SessionSettings(SettingsStore& store);

    SettingsStore& store() { return store_; }
    // Where the settings file lives.
    const QString& directory() const;

    // Reads the settings file and keeps the values below; the result's warning is empty when
    // all went well.
    LoadResult load();

    const QString& ProgramPath() const { return ProgramPath_; }
    void setProgramPath(const QString& path) { ProgramPath_ = path; }
    const QString& PicturePath() const { return PicturePath_; }
    void setPicturePath(const QString& path) { PicturePath_ = path; }
    // "[Programs]" Editor=
    const QString& editor() const { return editor_; }
    const QList<std::pair<QString, QString>>& phonebook() const { return phonebook_; }
    void setPhonebook(const QList<std::pair<QString, QString>>& phonebook) {
        phonebook_ = phonebook;
    }
    // The device a port index opens: its "[Ports]" entry, else the system's serial port.
    QString portDevice(int portIndex) const;

    // What each port of the port dialog opens.
    QList<PortDescription> portDescriptions() const;
    // The port the dialog offers first: the one last opened, else COM 2.
    int portToOffer() const;
    // Remembers the port opened, for the port dialog of the next run.
    void rememberPort(int portIndex);

    // Saves one "[Options]" entry as "1" or "0"; a warning naming `what` when it could not be
    // saved, else empty.
    QString saveOption(const QString& key, bool on, const QString& what);
    // Saves the windows' zoom.
    void rememberZoom(int percent);
    // Saves the highlights; a warning when they could not be saved, else empty.
    QString saveHighlights(const Highlights& highlights);

    // Where the player last moved the window of `key` ("PlayerList", "Picture"); nullopt when
    // the settings file holds no place for it.
    std::optional<QPoint> windowPlace(const QString& key) const;
    // Remembers that place in the settings file, for this run and the next.
    void rememberWindowPlace(const QString& key, QPoint place);

private:
    SettingsStore& store_;
    QString ProgramPath_;
    QString PicturePath_;
    QMap<int, QString> portDevices_;
    std::optional<int> lastPortIndex_;
    QList<std::pair<QString, QString>> phonebook_;
    QString editor_;
    QMap<QString, QPoint> windowPlaces_;
};

}  // namespace tavolin
