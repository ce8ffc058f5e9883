#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "highlights/highlights.h"
#include "session/zoom.h"

namespace tavolin {

class ReceivePath;
class SessionSettings;
class Transcript;
struct LoadedSettings;

// The view options a session runs with, as the settings file gave them: the colours of shown
// text, the echo of sent commands, the highlights and the windows' zoom. Each value stays where
// it acts (the receive path keeps the colours, the transcript the highlights); a change is
// saved in the settings file and told, and a save that failed is warned of. The highlights and
// the zoom follow the settings store: a change another window saves is taken here (without
// saving it again), as the windows share one zoom and the player's highlights are the player's
// wherever they play; the colours and the echo stay this session's own, for they suit one world
// and not another (the last one changed is what the next start takes).
class SessionOptions : public QObject {
    Q_OBJECT
public:
    SessionOptions(SessionSettings& settings, ReceivePath& receivePath, Transcript& transcript,
                   QObject* parent = nullptr);

    // Takes the values read from the settings file; the colours and the echo are told.
    void load(const LoadedSettings& loaded);

    // Whether shown text keeps the colours the server gives it (View > Colours). Turning them
    // off or on takes effect with the next text and is saved in the settings file.
    bool colours() const;
    void setColours(bool on);
    // Whether each command the player sends is shown in the output box, and logged while the
    // log runs (View > Echo Commands); saved in the settings file.
    bool echoCommands() const { return echoCommands_; }
    void setEchoCommands(bool on);
    // The words and patterns of "[Highlights]" and the entries of it that were skipped.
    const Highlights& highlights() const { return highlights_; }
    const QStringList& highlightProblems() const { return highlightProblems_; }
    // Takes `highlights` for the lines from now on and saves them in the settings file.
    void setHighlights(const Highlights& highlights);

    // The windows' zoom; a change is remembered in the settings file and told.
    const tavolin::Zoom& zoom() const { return zoom_; }
    void zoomIn();
    void zoomOut();
    void zoomToActualSize();

signals:
    void coloursChanged(bool on);
    void echoCommandsChanged(bool on);
    void zoomChanged(int percent);
    // `title` is always empty: the options' warnings carry none.
    void warning(const QString& text, const QString& title);

private:
    // Saves one "[Options]" entry; a warning names `what` when it could not be saved.
    void saveOption(const QString& key, bool on, const QString& what);
    // Remembers and tells the zoom when `changed`.
    void rememberZoom(bool changed);
    // Takes what the settings file holds now for `header`, if this session follows it.
    void follow(const QString& header);
    void warnOf(const QString& problem);

    SessionSettings& settings_;
    ReceivePath& receivePath_;
    Transcript& transcript_;
    bool echoCommands_ = false;
    Highlights highlights_;
    QStringList highlightProblems_;
    tavolin::Zoom zoom_;
};

}  // namespace tavolin
