// The program as main() builds it, with OK pressed in the port dialog at start-up, for the test
// that ends it with a signal.
#include <QApplication>
#include <QPushButton>
#include <cstdio>

#include "app/termination_signals.h"
#include "serial/port_dialog.h"
#include "session/form1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    tavolin::Form1 window;
    const tavolin::TerminationSignals ending([&window] { window.shutDown(); });
    window.start();
    window.portDialog()->Command1->click();
    std::puts(window.sessionState() == tavolin::SessionState::PortOpen ? "open" : "closed");
    std::fflush(stdout);
    return application.exec();
}
