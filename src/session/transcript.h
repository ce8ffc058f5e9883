#pragma once

#include <QObject>
#include <QString>

#include "highlights/highlights.h"
#include "session/output_model.h"
#include "session/review_buffer.h"
#include "session/text_style.h"

namespace tavolin {

class SessionLog;

// What the session showed: the output box's rows, the lines that left them for the review
// behind, and the session's log of both. Every line shown comes in here, received text through
// showReceived (highlighted on the way) and the echo of a sent command through echoCommand;
// the box and the review window are views that follow rowsChanged.
class Transcript : public QObject {
    Q_OBJECT
public:
    // Lines are written to `log` while it is open; the session owns it.
    explicit Transcript(SessionLog& log, QObject* parent = nullptr);

    const OutputModel& model() const { return model_; }
    const ReviewBuffer& review() const { return review_; }
    // The review's lines followed by the box's rows.
    ReviewText reviewText() const { return {review_, model_}; }

    // Shows received text at the end of the box, with a line end when a carriage return
    // completed it, drawn as `runs` say unless a highlight colours it; `logged` when it goes to
    // the log (not the modem's echo of what the program wrote).
    void showReceived(const QString& text, bool lineEnd, const StyleRuns& runs, bool logged);
    // Shows, and logs, the echo of the command `sent` (echoText: its password masked). A row the
    // server left open is ended first, so that the echo has a row of its own.
    void echoCommand(const QString& sent);

    void setHighlights(const Highlights& highlights);
    // Characters a row of the box holds.
    void setCharsPerLine(int charsPerLine);
    // "ReviewLines=": how many lines that left the box are kept.
    void setReviewLines(int lines);

signals:
    // Text went to the end of the box as drawn, with a line end when one completed it.
    void lineShown(const QString& text, bool lineEnd, const tavolin::StyleRuns& runs);
    // The box's rows, and with them the review's lines, changed.
    void rowsChanged();
    // A received line holds a highlight that notifies.
    void highlightNotified(const QString& line);

private:
    void show(const QString& text, bool lineEnd, const StyleRuns& runs);
    // Shows a line of the program's own and logs it, ended.
    void showOwnLine(const QString& line, const StyleRuns& runs);

    SessionLog& log_;
    ReviewBuffer review_;
    OutputModel model_;
    Highlighter highlighter_;
};

}  // namespace tavolin
