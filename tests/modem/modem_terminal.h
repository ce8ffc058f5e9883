#pragma once

#include <QByteArray>
#include <QObject>
#include <utility>

#include "local_server.h"
#include "modem/modem.h"

namespace tavolin::testing {

// The built-in modem driven as the program drives its line: every notice is answered by
// reading everything, and commands go out with a carriage return.
class ModemTerminal {
public:
    explicit ModemTerminal(ModemSetup setup = {}) : modem(std::move(setup)) {
        QObject::connect(&modem, &Line::received, &modem, [this] {
            if (reading) {
                const QByteArray bytes = modem.readAll();
                shown += bytes;
                if (modem.readWasEcho()) {
                    echoed += bytes;
                }
            }
        });
        modem.open(QStringLiteral("modem"), LineSettings{}, nullptr);
    }

    void type(const QByteArray& line) { modem.write(QByteArray(line + '\r')); }

    // Runs the event loop until what was shown since the last take ends with `text`.
    bool waitFor(const QByteArray& text, int timeoutMs = 10000) {
        return runUntil([&] { return shown.endsWith(text); }, timeoutMs);
    }

    // What was shown since the last take.
    QByteArray take() { return std::exchange(shown, {}); }

    // Types `line` and waits for its last result; returns everything shown for it.
    QByteArray command(const QByteArray& line, const QByteArray& result = "OK\r\n") {
        type(line);
        waitFor(result);
        return take();
    }

    Modem modem;
    QByteArray shown;
    // What came marked as the echo of what was typed, never taken.
    QByteArray echoed;
    bool reading = true;  // false: the program does not read, as while its output is paused
};

}  // namespace tavolin::testing
