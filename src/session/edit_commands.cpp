/*
 * Moves text between the output box, the clipboard and the input line. menuOpened works out afresh
 * what the three actions can do, while copy and clear also adjust them at once.
 */
#include "session/edit_commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>

#include "session/input_line.h"

namespace tavolin {

EditCommands::EditCommands(QPlainTextEdit& output, InputLine& input, QAction& copy, QAction& clear,
                           QAction& paste, QObject* parent)
    : QObject(parent), output_(output), input_(input), copy_(copy), clear_(clear), paste_(paste) {}

void EditCommands::menuOpened() {
    copy_.setEnabled(output_.textCursor().hasSelection());
    const bool clipboardHasText = !QApplication::clipboard()->text().isEmpty();
    paste_.setEnabled(clipboardHasText);
    clear_.setEnabled(clipboardHasText);
}

void EditCommands::copy() {
    QTextCursor selection = output_.textCursor();
    QString text = selection.selectedText();
    // selectedText separates lines with U+2029, which has to become a newline for other programs
    // to see line breaks.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    paste_.setEnabled(true);
    // textCursor gave a copy, so collapsing it removes the highlight only once setTextCursor hands
    // it back.
    selection.setPosition(selection.selectionStart());
    output_.setTextCursor(selection);
}

void EditCommands::clear() {
    QApplication::clipboard()->clear();
    clear_.setEnabled(false);
    paste_.setEnabled(false);
}

void EditCommands::paste() {
    input_.setLineText(QApplication::clipboard()->text());
    input_.setFocus();
}

}  // namespace tavolin
