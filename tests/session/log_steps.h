#pragma once

#include <QAction>
#include <QApplication>
#include <QTest>

#include "log/log_file_dialog.h"
#include "session_fixture.h"
#include "window_helpers.h"

namespace tavolin::testing {

// Opens the session log as a player does: the log button, then Enter in the log file dialog.
inline void openLog(WindowSession& s) {
    QTest::mouseClick(s.window->Command13[3], Qt::LeftButton);
    FileForm* dialog = nullptr;
    QTRY_VERIFY((dialog = visibleChild<FileForm>(s.window.get())));
    QTRY_COMPARE(QApplication::focusWidget(), dialog->Text1);
    QTest::keyClick(dialog->Text1, Qt::Key_Return);
    QTRY_VERIFY(!visibleChild<FileForm>(s.window.get()));
}

// File > Close Log, with real clicks in the popped-up menu.
inline void closeLog(WindowSession& s) {
    QVERIFY(popUpMenu(*s.window, s.window->File));
    chooseFromMenu(s.window->File, s.window->FileCloseLog);
    QTRY_VERIFY(!s.window->session().log().Logging());
}

// Turns a View item over with real clicks in the popped-up menu.
inline void chooseFromView(Form1& window, QAction* item) {
    QVERIFY(popUpMenu(window, window.View));
    QVERIFY(item->isEnabled());
    chooseFromMenu(window.View, item);
    QTRY_VERIFY(!window.View->isVisible());
}

}  // namespace tavolin::testing
