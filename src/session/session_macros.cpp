/*
 * Passes lines to the recorder and key presses to the macro player, and turns the failures of both
 * into one warning signal. Recording and playback keep separate state; only stop() acts on both.
 */
#include "session/session_macros.h"

#include "macros/macro_file.h"

namespace tavolin {

SessionMacros::SessionMacros(LineSender& sender, SettingsStore& settings, QObject* parent)
    : QObject(parent), keys_(settings), player_(sender) {
    // The player reports a cut line while playing; the connection lives as long as this object and
    // the player it owns.
    connect(&player_, &MacroPlayer::lineCut, this, [this](const QString& path, qint64 number) {
        emit warning(QStringLiteral("Line %1 of %2 is too long for one command (more than %3 "
                                    "bytes): only its beginning was sent, and the rest of that "
                                    "line was left out.")
                         .arg(number)
                         .arg(path)
                         .arg(MacroLines::MaxLength),
                     QString());
    });
}

void SessionMacros::record(const QString& line) {
    if (!recorder_.isRecording()) {
        return;
    }
    // Taken before the write, as a failure ends the recording and the warning must still name the
    // file.
    const QString path = recorder_.path();
    const QString problem = recorder_.record(line);
    if (!problem.isEmpty()) {
        emit warning(QStringLiteral("Error writing file %1\n%2\nThe recording has stopped.")
                         .arg(path, problem),
                     QStringLiteral("FILE ERROR"));
    }
}

void SessionMacros::play(int key, const QString& programPath) {
    // Keys count from 0 and the text from 1: key 0 without a macro is reported as "User 1".
    if (!player_.play(findMacroFile(programPath, key))) {
        emit warning(QStringLiteral("No Macro Defined for User %1").arg(key + 1),
                     QStringLiteral("ERROR"));
    }
}

void SessionMacros::stop() {
    player_.stop();
    recorder_.stop();
}

}  // namespace tavolin
