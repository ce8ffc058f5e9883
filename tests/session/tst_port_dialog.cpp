// The port dialog as the main window opens it: what each port opens, a device that cannot be
// opened or that another window holds marked before OK, and the port last opened offered first,
// in this run and the next.
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "player_actions.h"
#include "pseudo_terminal.h"
#include "session_fixture.h"
#include "test_files.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// Clicks a port's button on its mark: the text may end short of its middle.
void clickMark(QRadioButton* port) {
    activate(port->window());
    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(port->height() / 2, port->height() / 2));
}

}  // namespace

class TestPortDialog : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void saysWhatEachPortOpens();
    void markupInTheSettingsStaysWords();
    void offersThePortLastOpened();
    void okWritesOnlyAChangedPort_data();
    void okWritesOnlyAChangedPort();
    void aPortInUseElsewhereIsRefused();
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

// A port's device as the settings file names it is shown as the words it is, in the button and in
// its tool tip: markup there draws no picture from the disk and makes no link.
void TestPortDialog::markupInTheSettingsStaysWords() {
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(u"seen.png"_s);
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QString device = u"<img src='"_s + picture + u"'><a href='x'>go</a>"_s;
    WindowSession s({}, "[Ports]\r\nCOM3=" + device.toUtf8() + "\r\n\r\n");
    Form2* dialog = s.dialog();
    QTRY_VERIFY(dialog && dialog->isVisible());
    QRadioButton* port = dialog->Option1[2];
    const QString whole = u"COM 3: "_s + device + u" (not found)"_s;
    QCOMPARE(port->accessibleName(), whole);
    QCOMPARE(shownToolTip(port), whole);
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
    s.window = std::make_unique<Form1>(workingSettings());
    s.window->start();
    QTRY_VERIFY(s.dialog() && s.dialog()->isVisible());
    QVERIFY(s.dialog()->Option1[3]->isChecked());
    QCOMPARE(s.dialog()->settings().portIndex, 3);
    QCOMPARE(s.dialog()->Option1[3]->text(), u"COM 4: "_s + com4.devicePath());
}

void TestPortDialog::okWritesOnlyAChangedPort_data() {
    QTest::addColumn<QByteArray>("remembered");  // the section as the file holds it
    QTest::addColumn<int>("chosen");             // 1 for COM 2, 3 for COM 4
    QTest::addColumn<QByteArray>("written");     // null: the file is left as it was

    const QByteArray com4 = "[Port Dialog]\r\nPort=COM4\r\n\r\n";
    QTest::newRow("nothing remembered, the default kept") << QByteArray() << 1 << QByteArray();
    QTest::newRow("nothing remembered, another chosen") << QByteArray() << 3 << com4;
    QTest::newRow("the remembered one again") << com4 << 3 << QByteArray();
    QTest::newRow("the default instead of the remembered one")
        << com4 << 1 << QByteArray("[Port Dialog]\r\nPort=COM2\r\n\r\n");
}

// OK writes the port to TAVOLIN.INI only when it differs from the one the file holds, or from
// the default where it holds none; otherwise the file is not touched.
void TestPortDialog::okWritesOnlyAChangedPort() {
    QFETCH(QByteArray, remembered);
    QFETCH(int, chosen);
    QFETCH(QByteArray, written);

    PseudoTerminal com4;
    const QByteArray ports = "[Ports]\r\nCOM4=" + com4.devicePath().toLocal8Bit() + "\r\n\r\n";
    WindowSession s({}, ports + remembered);
    const QString path = u"TAVOLIN.INI"_s;
    const QByteArray before = readFile(path);
    // An old time: a rewrite shows, even of the same bytes.
    const QDateTime old = QDateTime::currentDateTime().addYears(-3);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    Form2* dialog = s.dialog();
    QTRY_VERIFY(dialog && dialog->isVisible());
    // On the button's mark: the text may end short of its middle.
    QRadioButton* port = dialog->Option1[chosen];
    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(port->height() / 2, port->height() / 2));
    QVERIFY(port->isChecked());
    QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    QTRY_VERIFY(!s.dialog());
    QCOMPARE(s.window->Label8->text(), u"COM %1"_s.arg(chosen + 1));
    if (written.isNull()) {
        QCOMPARE(readFile(path), before);
        QCOMPARE(QFileInfo(path).lastModified(), old);
    } else {
        QCOMPARE(readFile(path), before.first(before.size() - remembered.size()) + written);
    }
}

// A port another window holds is marked, over any other mark, and OK on it is refused with
// that reason while the dialog keeps the choice; OK on a free port hands it on.
void TestPortDialog::aPortInUseElsewhereIsRefused() {
    Form2 dialog;
    QList<LineSettings> requested;
    connect(&dialog, &Form2::openRequested, this,
            [&requested](const LineSettings& chosen) { requested << chosen; });
    dialog.showPorts({{u"COM 1: /dev/ttyUSB0"_s, {}},
                      {u"COM 2: built-in modem"_s, {}},
                      {u"COM 3: /dev/ttyS2"_s, u"no access"_s},
                      {u"COM 4: /dev/ttyS3"_s, {}}},
                     {0, 2});
    QCOMPARE(dialog.Option1[0]->accessibleName(),
             u"COM 1: /dev/ttyUSB0 (in use by another window)"_s);
    QCOMPARE(dialog.Option1[1]->accessibleName(), u"COM 2: built-in modem"_s);
    QCOMPARE(dialog.Option1[2]->accessibleName(),
             u"COM 3: /dev/ttyS2 (in use by another window)"_s);
    dialog.open();
    QTRY_VERIFY(dialog.isVisible());

    clickMark(dialog.Option1[2]);
    click(dialog.Command1);
    QCOMPARE(answer(QMessageBox::Ok), u"COM 3 is in use by another window. Choose another port."_s);
    QVERIFY(requested.isEmpty());
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.Option1[2]->isChecked());

    clickMark(dialog.Option1[1]);
    click(dialog.Command1);
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().portIndex, 1);
}

QTEST_MAIN(TestPortDialog)
#include "tst_port_dialog.moc"
