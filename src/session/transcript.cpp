/*
 * Puts received text and the program's own lines into the row model, announces them, then appends
 * them to the log if it is open. Both kinds meet in show. It leaves logging to its callers,
 * because received text can arrive with `logged` false.
 */
#include "session/transcript.h"

#include <optional>

#include "log/session_log.h"
#include "session/command_echo.h"

namespace tavolin {

Transcript::Transcript(SessionLog& log, QObject* parent) : QObject(parent), log_(log) {
    model_.setReview(&review_);
}

void Transcript::showReceived(const QString& text, bool lineEnd, const StyleRuns& runs,
                              bool logged) {
    // Without highlights the search returns at once.
    if (const std::optional<Highlighter::Match> found = highlighter_.match(text)) {
        show(text, lineEnd,
             withForeground(runs, text.size(), static_cast<std::uint8_t>(found->colour)));
        if (found->notify) {
            emit highlightNotified(text);
        }
    } else {
        show(text, lineEnd, runs);
    }
    if (logged && log_.isOpen()) {
        log_.append(text, lineEnd);
    }
}

void Transcript::echoCommand(const QString& sent) {
    // Showing an empty, ended line closes the open row; an open log is passed that line end too.
    if (model_.rowOpen()) {
        showOwnLine(QString(), {});
    }
    const QString shown = echoText(sent);
    // The runs are sized by the text as shown, since masking may change its length.
    showOwnLine(shown, echoRuns(shown.size()));
}

void Transcript::showOwnLine(const QString& line, const StyleRuns& runs) {
    show(line, true, runs);
    if (log_.isOpen()) {
        log_.append(line, true);
    }
}

void Transcript::show(const QString& text, bool lineEnd, const StyleRuns& runs) {
    // The model changes first, so that directly connected slots already find the text in it.
    model_.addLine(text, lineEnd, runs);
    emit lineShown(text, lineEnd, runs);
    emit rowsChanged();
}

void Transcript::setHighlights(const Highlights& highlights) {
    highlighter_.setHighlights(highlights);
}

void Transcript::setCharsPerLine(int charsPerLine) {
    model_.setCharsPerLine(charsPerLine);
}

void Transcript::setReviewLines(int lines) {
    review_.setMaxLines(lines);
}

}  // namespace tavolin
