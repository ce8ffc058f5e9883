#pragma once

#include <QPlainTextEdit>

#include "session/send_history.h"

namespace tavolin {

// The input line. Its text goes out as the user put it there: text pasted into it keeps the
// line breaks it had (CR LF, a lone CR or LF), which the box shows all alike; a line break made
// in the box itself goes out as CR LF, the form the system's text boxes hold. Esc empties it;
// Up and Down on its first and last row recall the lines sent.
class InputLine : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit InputLine(QWidget* parent = nullptr);

    // Replaces the whole text with `text` exactly as it stands; the caret goes to the end.
    void setLineText(const QString& text);
    // The text to send.
    QString lineText() const;
    // `line` was sent: Up brings it back.
    void remember(const QString& line) { history_.add(line); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Where the character at `shownPosition` of the box stands in `lineText_`.
    qsizetype linePosition(qsizetype shownPosition) const;

    // The line as the user put it, and the box's text at that moment: while the box still
    // holds that text, the line goes out as put.
    QString lineText_;
    QString shownText_;
    SendHistory history_;
};

}  // namespace tavolin
