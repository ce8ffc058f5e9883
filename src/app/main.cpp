#include <QApplication>

#include "session/form1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tavolin"));
    tavolin::Form1 window;
    window.start();
    return application.exec();
}
