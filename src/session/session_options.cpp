/*
 * Applies the view options, passes them to the receive path and the transcript, and saves what the
 * user changes. Values arrive by three ways: load() at the start, the setters and zoom steps, and
 * follow() when the settings store reports a change. Only the second way writes to the settings.
 * The setters and zoom steps update the value in memory before saving it, so a failed save leaves
 * the new value in force.
 */
#include "session/session_options.h"

#include <utility>

#include "session/receive_path.h"
#include "session/session_settings.h"
#include "session/transcript.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

namespace tavolin {

SessionOptions::SessionOptions(SessionSettings& settings, ReceivePath& receivePath,
                               Transcript& transcript, QObject* parent)
    : QObject(parent), settings_(settings), receivePath_(receivePath), transcript_(transcript) {
    connect(&settings_.store(), &SettingsStore::changed, this, &SessionOptions::follow);
}

// Reacts to two sections only; a change of colours or echo shares the options header with the zoom
// but is not taken over here.
void SessionOptions::follow(const QString& header) {
    const bool highlights = header == QLatin1String(SettingsFile::HighlightsHeader);
    const bool options = header == QLatin1String(SettingsFile::OptionsHeader);
    if (!highlights && !options) {
        return;
    }
    // Without a readable current state the session keeps the values it has.
    const auto current = settings_.store().readCurrent();
    if (!current) {
        return;
    }
    if (highlights) {
        ReadHighlights read = readHighlights(current->highlights);
        // An equal list is not handed to the transcript again.
        if (read.highlights != highlights_) {
            highlights_ = std::move(read.highlights);
            highlightProblems_ = std::move(read.problems);
            transcript_.setHighlights(highlights_);
        }
        return;
    }
    const int before = zoom_.percent();
    // A missing zoom entry leaves the present zoom alone, whereas load() passes even a missing one
    // on.
    if (current->zoomPercent) {
        zoom_.load(current->zoomPercent);
    }
    // Told only for a real difference: at 110 percent, reading 110 again emits nothing.
    if (zoom_.percent() != before) {
        emit zoomChanged(zoom_.percent());
    }
}

// Colours and echo are told even when unchanged, so that listeners start in step; the zoom is not
// told, so it has to be read from zoom() afterwards.
void SessionOptions::load(const LoadedSettings& loaded) {
    receivePath_.setColours(loaded.colours);
    emit coloursChanged(loaded.colours);
    zoom_.load(loaded.zoomPercent);
    echoCommands_ = loaded.echoCommands;
    emit echoCommandsChanged(echoCommands_);
    ReadHighlights read = readHighlights(loaded.highlights);
    highlights_ = std::move(read.highlights);
    highlightProblems_ = std::move(read.problems);
    transcript_.setHighlights(highlights_);
}

bool SessionOptions::colours() const {
    return receivePath_.colours();
}

void SessionOptions::setColours(bool on) {
    // The receive path holds the value, so the comparison asks it; a repeated choice neither
    // signals nor writes.
    if (on == colours()) {
        return;
    }
    receivePath_.setColours(on);
    emit coloursChanged(on);
    saveOption(QStringLiteral("Colours"), on, QStringLiteral("colour"));
}

void SessionOptions::setEchoCommands(bool on) {
    if (on == echoCommands_) {
        return;
    }
    echoCommands_ = on;
    emit echoCommandsChanged(on);
    saveOption(QStringLiteral("EchoCommands"), on, QStringLiteral("echo"));
}

void SessionOptions::setHighlights(const Highlights& highlights) {
    highlights_ = highlights;
    // The problems belonged to entries read from the file, which this list replaces.
    highlightProblems_.clear();
    transcript_.setHighlights(highlights_);
    warnOf(settings_.saveHighlights(highlights_));
}

void SessionOptions::saveOption(const QString& key, bool on, const QString& what) {
    warnOf(settings_.saveOption(key, on, what));
}

void SessionOptions::warnOf(const QString& problem) {
    if (!problem.isEmpty()) {
        emit warning(problem, QString());
    }
}

void SessionOptions::zoomIn() {
    rememberZoom(zoom_.zoomIn());
}

void SessionOptions::zoomOut() {
    rememberZoom(zoom_.zoomOut());
}

void SessionOptions::zoomToActualSize() {
    rememberZoom(zoom_.actualSize());
}

// The zoom already holds its new percent here; `changed` is what the zoom step returned, and false
// means nothing to save or tell.
void SessionOptions::rememberZoom(bool changed) {
    if (!changed) {
        return;
    }
    settings_.rememberZoom(zoom_.percent());
    emit zoomChanged(zoom_.percent());
}

}  // namespace tavolin
