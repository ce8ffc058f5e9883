#pragma once

#include <QObject>

class QAction;
class QPlainTextEdit;

namespace tavolin {

class InputLine;

// The Edit menu's Copy, Clear and Paste: the output box's selection to the clipboard, the
// clipboard emptied, or its text into the input line.
class EditCommands : public QObject {
    Q_OBJECT
public:
    EditCommands(QPlainTextEdit& output, InputLine& input, QAction& copy, QAction& clear,
                 QAction& paste, QObject* parent = nullptr);

    // The menu is opening: Copy wants a selection, Clear and Paste a text on the clipboard.
    void menuOpened();
    void copy();
    void clear();
    void paste();

private:
    QPlainTextEdit& output_;
    InputLine& input_;
    QAction& copy_;
    QAction& clear_;
    QAction& paste_;
};

}  // namespace tavolin
