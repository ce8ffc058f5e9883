#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <csignal>

#include "app/command_line.h"
#include "app/link_server.h"
#include "app/session_windows.h"
#include "app/termination_signals.h"
#include "settings/settings_store.h"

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
    tavolin::SessionWindows windows(settings);
    QObject::connect(&links, &tavolin::LinkServer::linkReceived, &windows,
                     [&windows](const QString& target) { windows.open(target); });
    const tavolin::TerminationSignals ending([&windows] { windows.shutDown(); });
    windows.open(answer.dialTarget);
    return application.exec();
}
