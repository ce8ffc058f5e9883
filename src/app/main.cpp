#include <QApplication>

#include "app/termination_signals.h"
#include "session/form1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tavolin"));
    tavolin::Form1 window;
    const tavolin::TerminationSignals ending([&window] { window.shutDown(); });
    window.start();
    return application.exec();
}
