// The port dialog as the main window opens it: what each port opens, a device that cannot be
// opened marked before OK, and the port last opened offered first, in this run and the next.
#include <QApplication>
#include <QRadioButton>
#include <QTemporaryFile>

#include "player_actions.h"
#include "pseudo_terminal.h"
#include "session_fixture.h"
#include "test_files.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

class TestPortDialog : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void saysWhatEachPortOpens();
    void offersThePortLastOpened();
};

void TestPortDialog::saysWhatEachPortOpens() {
    PseudoTerminal com4;
    QTemporaryFile plainFile;
    QVERIFY(plainFile.open());
    WindowSession s("modem", "[Ports]\r\nCOM1=/nonexistent/ttyUSB9\r\nCOM3=" +
                                 plainFile.fileName().toLocal8Bit() +
                                 "\r\nCOM4=" + com4.devicePath().toLocal8Bit() + "\r\n\r\n");
    Form2* dialog = s.dialog();
    QTRY_VERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->Option1[0]->text(), u"COM 1: /nonexistent/ttyUSB9 (not found)"_s);
    QCOMPARE(dialog->Option1[1]->text(), u"COM 2: built-in modem"_s);
    QCOMPARE(dialog->Option1[3]->text(), u"COM 4: "_s + com4.devicePath());
    // A long path loses its middle, not its mark; the whole text is there for a screen reader.
    const QString plain = u"COM 3: "_s + plainFile.fileName() + u" (not a device)"_s;
    QVERIFY2(dialog->Option1[2]->text().endsWith(u" (not a device)"_s),
             qPrintable(dialog->Option1[2]->text()));
    QCOMPARE(dialog->Option1[2]->toolTip(), plain);
    QCOMPARE(dialog->Option1[2]->accessibleName(), plain);
    for (QRadioButton* port : dialog->Option1) {
        QVERIFY2(port->fontMetrics().horizontalAdvance(port->text()) < port->width(),
                 qPrintable(port->text()));
    }
    QVERIFY(dialog->Option1[1]->isChecked());
}

void TestPortDialog::offersThePortLastOpened() {
    PseudoTerminal com4;
    WindowSession s("modem", "[Ports]\r\nCOM4=" + com4.devicePath().toLocal8Bit() + "\r\n\r\n");
    Form2* dialog = s.dialog();
    QTRY_VERIFY(dialog && dialog->isVisible());
    QVERIFY(dialog->Option1[1]->isChecked());

    // Alt+P to the ports, down to COM 4, Enter for OK.
    activate(dialog);
    QTest::keyClick(dialog, Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->Option1[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QVERIFY(dialog->Option1[3]->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!s.dialog());
    QCOMPARE(s.window->Label8->text(), u"COM 4"_s);
    QCOMPARE(com4.readAtLeast(21), "AT&FE1M1Q0V1X1S11=60\r");
    QVERIFY(readFile(u"TAVOLIN.INI"_s).endsWith("\r\n[Port Dialog]\r\nPort=COM4\r\n\r\n"));

    // The next start offers COM 4.
    s.window.reset();
    s.window = std::make_unique<Form1>();
    s.window->start();
    QTRY_VERIFY(s.dialog() && s.dialog()->isVisible());
    QVERIFY(s.dialog()->Option1[3]->isChecked());
    QCOMPARE(s.dialog()->settings().portIndex, 3);
    QCOMPARE(s.dialog()->Option1[3]->text(), u"COM 4: "_s + com4.devicePath());
}

QTEST_MAIN(TestPortDialog)
#include "tst_port_dialog.moc"
