/*
 * Opens a session's line over a temporary settings file and checks the message returned, the kind
 * of line that results and what is written back. The fixture writes a [Ports] section, loads it
 * and counts lineChosen signals. A test then opens a port by index and compares the returned text,
 * where an empty string means success, with the modem pointer and that count.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "session/session_line.h"
#include "session/session_settings.h"
#include "settings/settings_store.h"
#include "test_files.h"

using namespace tavolin;
using namespace Qt::StringLiterals;
using tavolin::testing::readFile;
using tavolin::testing::writeFile;

namespace {

// A session's line over a settings file whose "[Ports]" section holds `ports`.
struct Chosen {
    explicit Chosen(const QByteArray& ports) {
        // On failure QVERIFY returns from the function it stands in; inside the lambda that ends
        // only the lambda, so construction goes on.
        [&] { QVERIFY(writeFile(path(), "[Ports]\r\n" + ports + "\r\n")); }();
        settings.load();
        QObject::connect(&line, &SessionLine::lineChosen, [this] { ++chosen; });
    }
    QString path() const { return QDir(directory.path()).filePath(u"TAVOLIN.INI"_s); }

    // Each member below refers to one declared above it, so this order must stay; the folder,
    // destroyed last, outlives them all.
    QTemporaryDir directory;
    SettingsStore store{directory.path()};
    SessionSettings settings{store};
    SessionLine line{settings, [](const CertificatePrompt&, std::function<void(bool)>) {}};
    int chosen = 0;
};

// The index counts from zero: port(0) selects the COM1 entry and port(2) the COM3 entry.
LineSettings port(int index) {
    LineSettings settings;
    settings.portIndex = index;
    return settings;
}

}  // namespace

class TestSessionLine : public QObject {
    Q_OBJECT
private slots:
    void controlCharacterIsRefusedUnopened();
    void portThatCannotOpenIsNamed();
    void modemEntryChoosesTheBuiltInModemOnce();
    void portFieldsName();
};

void TestSessionLine::controlCharacterIsRefusedUnopened() {
    Chosen c("COM1=modem\x01\r\n");
    QCOMPARE(c.line.open(port(0)),
             u"The entry COM1 in the [Ports] section of TAVOLIN.INI holds a control character. "
             u"Correct the entry and try again."_s);
    QVERIFY(!c.line.line().isOpen());
    QCOMPARE(c.line.modem(), nullptr);
    QCOMPARE(c.chosen, 0);
}

void TestSessionLine::portThatCannotOpenIsNamed() {
    Chosen c("COM3=/nonexistent/tty\r\n");
    const QString problem = c.line.open(port(2));
    QVERIFY2(problem.startsWith(u"COM 3 (/nonexistent/tty) could not be opened:\n"_s),
             qPrintable(problem));
    QCOMPARE(c.chosen, 0);
    // An open that fails must not store the port as the player's choice.
    QVERIFY(!readFile(c.path()).contains("[Port Dialog]"));
}

void TestSessionLine::modemEntryChoosesTheBuiltInModemOnce() {
    Chosen c("COM1=modem\r\nCOM3=/nonexistent/tty\r\n");
    QCOMPARE(c.line.open(port(0)), QString());
    QVERIFY(c.line.modem() != nullptr);
    QCOMPARE(c.chosen, 1);
    QVERIFY(readFile(c.path()).contains("[Port Dialog]\r\nPort=COM1\r\n"));
    c.line.line().close();
    // Opening the same modem entry again is no new choice, so the count stays at 1.
    QCOMPARE(c.line.open(port(0)), QString());
    QCOMPARE(c.chosen, 1);
    // A serial device in its place makes the line a serial one again.
    c.line.line().close();
    // This open fails as well, yet the built-in modem is given up and the signal comes a second
    // time; with no modem before it, the same failure leaves the count at 0.
    QVERIFY(!c.line.open(port(2)).isEmpty());
    QCOMPARE(c.line.modem(), nullptr);
    QCOMPARE(c.chosen, 2);
}

void TestSessionLine::portFieldsName() {
    QCOMPARE(SessionLine::portField(1), u"COM 2"_s);
    QCOMPARE(SessionLine::speedField(0), u"BAUD: 300"_s);
    QCOMPARE(SessionLine::closedPortField(), u"COM"_s);
    QCOMPARE(SessionLine::closedSpeedField(), u"BAUD:"_s);
}

QTEST_GUILESS_MAIN(TestSessionLine)
#include "tst_session_line.moc"
