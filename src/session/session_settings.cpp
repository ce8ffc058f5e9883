#include "session/session_settings.h"

#include "serial/line.h"
#include "serial/serial_line.h"
#include "settings/settings_store.h"
#include "settings/window_places.h"

using namespace Qt::StringLiterals;

namespace tavolin {

SessionSettings::SessionSettings(SettingsStore& store) : store_(store) {}

const QString& SessionSettings::directory() const {
    return store_.directory();
}

LoadResult SessionSettings::load() {
    LoadResult loaded = store_.LoadSettings();
    ProgramPath_ = loaded.settings.ProgramPath;
    PicturePath_ = loaded.settings.PicturePath;
    portDevices_ = loaded.settings.portDevices;
    lastPortIndex_ = loaded.settings.lastPortIndex;
    phonebook_ = loaded.settings.phonebook;
    editor_ = loaded.settings.editor;
    windowPlaces_ = loaded.settings.windowPlaces;
    return loaded;
}

QString SessionSettings::portDevice(int portIndex) const {
    return portDevices_.value(portIndex, defaultDevicePath(portIndex));
}

QList<PortDescription> SessionSettings::portDescriptions() const {
    return describePorts(portDevices_);
}

int SessionSettings::portToOffer() const {
    return lastPortIndex_.value_or(LineSettings{}.portIndex);
}

void SessionSettings::rememberPort(int portIndex) {
    // The file is written only for a change: without an entry, it stands for the default.
    if (portToOffer() == portIndex) {
        return;
    }
    lastPortIndex_ = portIndex;
    // Not remembering it costs the player one click next time: no warning for that.
    store_.UpdateSettingsSection(QLatin1String(SettingsFile::PortDialogHeader),
                                 {u"Port=COM%1"_s.arg(portIndex + 1)});
}

QString SessionSettings::saveOption(const QString& key, bool on, const QString& what) {
    const QString problem = store_.UpdateSettingsEntry(
        QString::fromLatin1(SettingsFile::OptionsHeader), key, on ? u"1"_s : u"0"_s);
    if (problem.isEmpty()) {
        return {};
    }
    return u"The %1 setting could not be saved in %2:\n%3"_s.arg(
        what, QLatin1String(SettingsFile::FileName), problem);
}

void SessionSettings::rememberZoom(int percent) {
    // Not remembering it costs the player a key press next time: no warning for that.
    store_.UpdateSettingsEntry(QLatin1String(SettingsFile::OptionsHeader), u"Zoom"_s,
                               QString::number(percent));
}

QString SessionSettings::saveHighlights(const Highlights& highlights) {
    const QString problem = tavolin::saveHighlights(store_, highlights);
    if (problem.isEmpty()) {
        return {};
    }
    return u"The highlights could not be saved in %1:\n%2"_s.arg(
        QLatin1String(SettingsFile::FileName), problem);
}

std::optional<QPoint> SessionSettings::windowPlace(const QString& key) const {
    const auto place = windowPlaces_.constFind(key);
    return place == windowPlaces_.cend() ? std::nullopt : std::optional<QPoint>(*place);
}

void SessionSettings::rememberWindowPlace(const QString& key, QPoint place) {
    if (windowPlace(key) == place) {
        return;
    }
    windowPlaces_.insert(key, place);
    // Not remembering it costs the player a drag next time: no warning for that.
    store_.UpdateSettingsEntry(QLatin1String(window_places::Header), key, windowPlaceText(place));
}

}  // namespace tavolin
