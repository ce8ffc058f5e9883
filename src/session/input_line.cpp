/*
 * Keeps two copies of the line: `lineText_` with its own line breaks, and `shownText_`, what the
 * box held when that line was put in. Recalled and pasted text sets both; typing changes only the
 * box, so `lineText()` then finds a mismatch and builds the line from the box instead. The two
 * must therefore be set together, after the box has changed.
 */
#include "session/input_line.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

namespace tavolin {

namespace {

// The box's text with every line break as CR LF. The raw text keeps non-breaking spaces,
// which the box's plain text would turn into blanks.
QString withCrLf(QString shown) {
    return shown.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
}

}  // namespace

InputLine::InputLine(QWidget* parent) : QPlainTextEdit(parent) {}

void InputLine::setLineText(const QString& text) {
    setPlainText(text);
    moveCursor(QTextCursor::End);
    lineText_ = text;
    // Read back rather than taken from `text`, since the document holds each break as a paragraph
    // separator.
    shownText_ = document()->toRawText();
}

QString InputLine::lineText() const {
    const QString shown = document()->toRawText();
    return shown == shownText_ ? lineText_ : withCrLf(shown);
}

void InputLine::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        clear();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Recall only from the edge rows, so that the caret still moves in pasted text.
        const bool up = key == Qt::Key_Up;
        // A row here is a whole block, however many screen lines it wraps to.
        const QTextBlock row = textCursor().block();
        if (row == (up ? document()->firstBlock() : document()->lastBlock())) {
            setLineText(up ? history_.previous(lineText()) : history_.next());
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

qsizetype InputLine::linePosition(qsizetype shownPosition) const {
    qsizetype position = 0;
    for (qsizetype shown = 0; shown < shownPosition && position < lineText_.size(); ++shown) {
        // CR LF is one break in the box but two characters here: in "a\r\nb" shown position 2 maps
        // to 3, the "b".
        const bool crLf = lineText_[position] == QLatin1Char('\r') &&
                          position + 1 < lineText_.size() &&
                          lineText_[position + 1] == QLatin1Char('\n');
        position += crLf ? 2 : 1;
    }
    return position;
}

void InputLine::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Head and tail are taken before the base class inserts, which replaces the selection and
    // moves the caret.
    const QString shown = document()->toRawText();
    const QTextCursor caret = textCursor();
    QString head;
    QString tail;
    if (shown == shownText_) {
        head = lineText_.left(linePosition(caret.selectionStart()));
        tail = lineText_.mid(linePosition(caret.selectionEnd()));
    } else {
        head = withCrLf(shown.left(caret.selectionStart()));
        tail = withCrLf(shown.mid(caret.selectionEnd()));
    }
    QPlainTextEdit::insertFromMimeData(source);
    lineText_ = head + source->text() + tail;
    shownText_ = document()->toRawText();
}

}  // namespace tavolin
