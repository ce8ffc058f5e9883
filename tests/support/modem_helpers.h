#pragma once

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>

#include "local_server.h"
#include "session/form1.h"
#include "test_files.h"

namespace tavolin::testing {

// What Game > Initialize sends, as it reaches a server over the built-in modem.
inline const QByteArray InitializeOnTheNetwork =
    "@set me=_arrive/vyrt:&[vyrt] {ref:here} {name:here}\r\nOUTPUTPREFIX [on]\r\n"
    "OUTPUTSUFFIX [off]\r\n";

// A "[Phonebook]" section with one entry.
inline QByteArray phonebook(const QByteArray& number, const QByteArray& value) {
    return "[Phonebook]\r\n" + number + '=' + value + "\r\n\r\n";
}

// Gives the window the keyboard and waits until the input line has it.
inline bool focusInputLine(Form1& window) {
    window.activateWindow();
    return runUntil([&] { return QApplication::focusWidget() == window.Text1; });
}

// Types `line` on the input line and presses Enter, as the player does.
inline void typeLine(Form1& window, const QString& line) {
    QTest::keyClicks(window.Text1, line);
    QTest::keyClick(window.Text1, Qt::Key_Return);
}

// Gives the session `times` of its one-second ticks.
inline void tick(Form1& window, int times) {
    for (int i = 0; i < times; ++i) {
        window.tick();
    }
}

// Alice with a password in the clear, and a key place of the test's own for the dialog.
inline void storeAlice(Form1& window, const QTemporaryDir& config) {
    window.keyPlaces() = {QString(), config.filePath(QStringLiteral("password.key"))};
    QVERIFY(
        writeFile(QStringLiteral("TAVOLIN.INI"), "[Characters]\r\nAlice,Hunter2Sekrit\r\n\r\n"));
}

}  // namespace tavolin::testing
