#include <QApplication>

#include "app/command_line.h"
#include "session/form1.h"

int main(int argc, char* argv[]) {
    if (const auto exitStatus = tavolin::answerCommandLine(argc, argv)) {
        return *exitStatus;
    }
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tavolin"));
    tavolin::Form1 window;
    window.start();
    return application.exec();
}
