#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <memory>

#include "pseudo_terminal.h"
#include "serial/port_dialog.h"
#include "session/form1.h"
#include "session_directory.h"
#include "window_helpers.h"
#include "working_settings.h"

namespace tavolin::testing {

// The real main window in a fresh working directory whose settings point COM 2 at a
// pseudo-terminal (the test plays the modem on its other end), or at `com2Device`, with
// `moreSettings` after.
class WindowSession {
public:
    explicit WindowSession(const QByteArray& com2Device = {}, const QByteArray& moreSettings = {})
        : directory(com2Device.isEmpty() ? line.devicePath().toLocal8Bit() : com2Device,
                    moreSettings),
          window(std::make_unique<Form1>(workingSettings())) {
        window->start();
    }

    Form2* dialog() const { return window->portDialog(); }

    // Presses OK in the port dialog with its current choice.
    void pressOk() { dialog()->Command1->click(); }

    // Opens the line at start-up and takes the modem string off the line.
    QByteArray openAtStartUp() {
        pressOk();
        return line.readAtLeast(21);
    }

    void initialize() { window->GameInit->trigger(); }

    // Opens the line, initializes the session and takes its set-up lines off the line.
    void makeReady() {
        openAtStartUp();
        initialize();
        qsizetype setUp = 0;
        for (const char* command : commands::Initialize) {
            setUp += static_cast<qsizetype>(std::strlen(command)) + 1;
        }
        line.readAtLeast(setUp);
    }

    // Brings the window forward as a click would, the focus on the input line.
    void focusInputLine() {
        window->activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), window->Text1);
    }

    // Sends server text to the program and waits until the program has read it.
    void receive(const QByteArray& bytes) {
        line.write(bytes);
        line.waitUntilTaken();
        window->refreshOutput();
    }

    // The output box's rows as the user sees them.
    QString shownText() const { return window->Text2->toPlainText(); }

    QMessageBox* messageBox() const { return visibleChild<QMessageBox>(window.get()); }

    PseudoTerminal line;
    SessionDirectory directory;
    std::unique_ptr<Form1> window;
};

// A ready session: line open, Initialize sent and taken off the line, the input line focused.
struct ReadySession : WindowSession {
    ReadySession() {
        makeReady();
        focusInputLine();
    }
};

// Pops `menu` up from the window's menu bar with a real click on its title.
inline bool popUpMenu(QMainWindow& window, QMenu* menu) {
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    return QTest::qWaitFor([menu] { return menu->isVisible(); });
}

// Chooses `item` in the popped-up `menu` with a real click.
inline void chooseFromMenu(QMenu* menu, QAction* item) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

// Opens `menu` from the menu bar, so its refresh runs, then closes it with Escape.
inline void openMenu(Form1& window, QMenu* menu) {
    QVERIFY(popUpMenu(window, menu));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
}

}  // namespace tavolin::testing
