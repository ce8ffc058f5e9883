#pragma once

#include <QString>
#include <QTest>

#include "local_server.h"
#include "modem_helpers.h"
#include "session_fixture.h"

// Calls over the built-in modem through the real main window, to servers on 127.0.0.1.
namespace tavolin::testing {

using namespace Qt::StringLiterals;

// The connect line of the character storeAlice() stores.
inline const QByteArray AliceLogsIn = "connect Alice Hunter2Sekrit\r\n";

// Opens the built-in modem, waits for its answer to the set-up string and stops the window's
// clock: the test gives the session its one-second ticks itself, so that no wait takes real
// seconds and no tick comes between a step and its check.
inline bool openModem(WindowSession& s) {
    s.window->Timer1.stop();
    s.pressOk();
    return runUntil([&] { return s.shownText().endsWith(u"\nOK\n"_s); }) &&
           focusInputLine(*s.window);
}

// Dials 555-1234 and waits until the server has the call and the box shows CONNECT.
inline void dial(WindowSession& s, LocalServer& server,
                 const QString& command = u"ATDT 555-1234"_s) {
    typeLine(*s.window, command);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
}

}  // namespace tavolin::testing
