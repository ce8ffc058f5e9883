#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <csignal>

#include "app/command_line.h"
#include "app/link_server.h"
#include "app/termination_signals.h"
#include "session/form1.h"
#include "settings/settings_store.h"

namespace {

// A window given a dial target dials it through the built-in modem at once; without one it
// shows the port dialog first, as at start-up.
template <typename Window>
void startWindow(Window& window, const QString& dialTarget) {
    if constexpr (requires { window.startDialing(dialTarget); }) {
        if (!dialTarget.isEmpty()) {
            window.startDialing(dialTarget);
            return;
        }
    }
    window.start();
}

}  // namespace

int main(int argc, char* argv[]) {
    const tavolin::CommandLineAnswer answer = tavolin::answerCommandLine(argc, argv);
    if (answer.exitStatus) {
        return *answer.exitStatus;
    }
    // A log file that is a pipe whose reader went away must fail its write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tavolin"));
    // Names the desktop entry, so the desktop shows this window with its menu entry and icon.
    application.setDesktopFileName(QStringLiteral(TAVOLIN_APP_ID));
    // One program per user: a link goes to the program already running, if one takes it.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!answer.link.isEmpty() && tavolin::LinkServer::handOver(runtime, answer.link)) {
        return 0;
    }
    tavolin::LinkServer links(runtime);
    // A program that cannot listen still plays; a later link then starts a program of its own.
    links.listen();
    // The settings file lives in the folder the program was started in.
    tavolin::SettingsStore settings(QDir::currentPath());
    tavolin::Form1 window(settings);
    QObject::connect(&links, &tavolin::LinkServer::linkReceived,
                     [&settings](const QString& target) {
                         auto* linked = new tavolin::Form1(settings);
                         linked->setAttribute(Qt::WA_DeleteOnClose);
                         startWindow(*linked, target);
                     });
    const tavolin::TerminationSignals ending([&window] { window.shutDown(); });
    startWindow(window, answer.dialTarget);
    return application.exec();
}
