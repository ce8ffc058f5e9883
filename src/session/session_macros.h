#pragma once

#include <QObject>
#include <QString>

#include "macros/macro_keys.h"
#include "macros/macro_player.h"
#include "macros/macro_recorder.h"

namespace tavolin {

class LineSender;
class SettingsStore;

// The session's macros: the nine keys' names, the recording of the lines the player sends and
// the playing back of a key's file through the session's sender, with what the player is told
// when one of them goes wrong.
class SessionMacros : public QObject {
    Q_OBJECT
public:
    // The keys' names are saved in `settings`.
    SessionMacros(LineSender& sender, SettingsStore& settings, QObject* parent = nullptr);

    MacroRecorder& recorder() { return recorder_; }
    MacroKeys& keys() { return keys_; }
    MacroPlayer& player() { return player_; }
    const MacroPlayer& player() const { return player_; }

    // Records `line` while a recording runs; a failure stops it and is told.
    void record(const QString& line);
    // Plays the macro file of `key` in `programPath`; a warning when the key has none.
    void play(int key, const QString& programPath);
    // Ends playback and recording.
    void stop();

signals:
    // Something went wrong that the player is to be told; `title` may be empty.
    void warning(const QString& text, const QString& title);

private:
    MacroRecorder recorder_;
    MacroKeys keys_;
    MacroPlayer player_;
};

}  // namespace tavolin
