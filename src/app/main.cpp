#include <QApplication>
#include <QDir>
#include <csignal>

#include "app/command_line.h"
#include "app/session_windows.h"
#include "app/termination_signals.h"
#include "settings/settings_store.h"

int main(int argc, char* argv[]) {
    if (const auto exitStatus = tavolin::answerCommandLine(argc, argv)) {
        return *exitStatus;
    }
    // A log file that is a pipe whose reader went away must fail its write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tavolin"));
    // Names the desktop entry, so the desktop shows this window with its menu entry and icon.
    application.setDesktopFileName(QStringLiteral(TAVOLIN_APP_ID));
    // The settings file lives in the folder the program was started in.
    tavolin::SettingsStore settings(QDir::currentPath());
    tavolin::SessionWindows windows(settings);
    const tavolin::TerminationSignals ending([&windows] { windows.shutDown(); });
    windows.open();
    return application.exec();
}
