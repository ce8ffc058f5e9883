// The program as main() builds it, with OK pressed in the port dialog at start-up, for the tests
// that end it with a signal or by closing its window. It then does what the lines on its
// standard input say, as the player would, and answers each with "ok" and the line:
//   initialize     Game > Initialize
//   log            the log button, then OK in the log file dialog
//   record         Edit > User Macros, then Record for the first key
//   type TEXT      TEXT on the input line, then Send
//   close          closes the main window
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSocketNotifier>
#include <cstdio>

#include "app/termination_signals.h"
#include "log/log_file_dialog.h"
#include "macros/form6.h"
#include "serial/port_dialog.h"
#include "session/form1.h"
#include "session/input_line.h"
#include "settings/settings_store.h"

namespace {

using tavolin::Form1;

bool carryOut(Form1& window, const QByteArray& command) {
    if (command == "initialize") {
        window.GameInit->trigger();
        return window.session().SessionReady();
    }
    if (command == "log") {
        window.Command13[3]->click();
        auto* dialog = window.findChild<tavolin::FileForm*>();
        if (dialog) {
            dialog->Command1->click();
        }
        return window.session().log().Logging();
    }
    if (command == "record") {
        window.EditUserMacros->trigger();
        if (tavolin::Form6* macros = window.userMacros()) {
            macros->Command2->click();
        }
        return window.session().macros().recorder().RecordingKey() == 0;
    }
    if (command.startsWith("type ")) {
        window.Text1->setLineText(QString::fromUtf8(command.mid(5)));
        window.Command29->click();
        return true;
    }
    if (command == "close") {
        window.close();
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    tavolin::SettingsStore settings(QDir::currentPath());
    Form1 window(settings);
    const tavolin::TerminationSignals ending([&window] { window.shutDown(); });
    window.start();
    window.portDialog()->Command1->click();
    std::puts(window.session().sessionState() == tavolin::SessionState::PortOpen ? "open"
                                                                                 : "closed");
    std::fflush(stdout);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char bytes[4096];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(bytes, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.first(end);
            pending.remove(0, end + 1);
            const bool done = carryOut(window, command);
            std::printf("%s %s\n", done ? "ok" : "failed", command.constData());
            std::fflush(stdout);
        }
    });
    return application.exec();
}
