/*
 * Checks what a session reads from its settings file and exactly which bytes it writes back. The
 * fixture writes the content to a new temporary folder and loads it at once. Tests compare the
 * whole file with the starting text plus the expected entries, so an unneeded write or a disturbed
 * section shows up. A second fixture built from the first one's content stands for the next run of
 * the program.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "session/session_settings.h"
#include "settings/settings_store.h"
#include "test_files.h"

using namespace tavolin;
using namespace Qt::StringLiterals;
using tavolin::testing::readFile;
using tavolin::testing::writeFile;

namespace {

// Ends with a blank line after its last section, so the tests can append a new section's text to
// it and compare the result byte for byte.
const QByteArray Start =
    "[Directories]\r\nProgramPath=/macros\r\nPicturePath=\r\n\r\n"
    "[Ports]\r\nCOM3=/dev/ttyUSB0\r\n\r\n[Windows]\r\nPlayerList=10,20\r\n\r\n";

// A settings file that holds `content`, and the session's settings read from it.
struct Settings {
    explicit Settings(const QByteArray& content = Start) {
        // The result is kept rather than checked here; a test can verify it before relying on the
        // loaded values.
        written = writeFile(path(), content);
        warning = settings.load().warning;
    }
    QString path() const { return QDir(directory.path()).filePath(u"TAVOLIN.INI"_s); }
    QByteArray content() const { return readFile(path()); }

    QTemporaryDir directory;
    SettingsStore store{directory.path()};
    SessionSettings settings{store};
    bool written = false;
    QString warning;
};

}  // namespace

class TestSessionSettings : public QObject {
    Q_OBJECT
private slots:
    void loadTakesTheFilesValues();
    void portIsWrittenOnlyWhenItChanges();
    void optionsAndZoomSetOneEntryEach();
    void optionThatCannotBeSavedIsTold();
    void windowPlaceIsKeptForThisRunAndTheNext();
};

void TestSessionSettings::loadTakesTheFilesValues() {
    Settings s;
    QVERIFY(s.written);
    QCOMPARE(s.warning, QString());
    QCOMPARE(s.settings.directory(), s.directory.path());
    // The file has no slash at the end of this path; loading adds it.
    QCOMPARE(s.settings.ProgramPath(), u"/macros/"_s);
    QCOMPARE(s.settings.portDevice(2), u"/dev/ttyUSB0"_s);
    // With no [Port Dialog] entry the default is offered, index 1, which is COM 2.
    QCOMPARE(s.settings.portToOffer(), 1);
    QCOMPARE(s.settings.windowPlace(u"PlayerList"_s), QPoint(10, 20));
    // A window without an entry has no place at all, which differs from a place of 0,0.
    QCOMPARE(s.settings.windowPlace(u"Picture"_s), std::nullopt);
}

void TestSessionSettings::portIsWrittenOnlyWhenItChanges() {
    Settings s;
    // COM 2 is the default: no entry is written for it.
    s.settings.rememberPort(1);
    QCOMPARE(s.content(), Start);
    s.settings.rememberPort(2);
    // Index 2 is stored by name as COM3, in a new section after the existing text.
    QCOMPARE(s.content(), Start + "[Port Dialog]\r\nPort=COM3\r\n\r\n");
    QCOMPARE(s.settings.portToOffer(), 2);

    Settings next(s.content());
    QCOMPARE(next.settings.portToOffer(), 2);
}

void TestSessionSettings::optionsAndZoomSetOneEntryEach() {
    Settings s;
    // An empty string means the option was saved; the last argument is the word used for it in a
    // failure message.
    QCOMPARE(s.settings.saveOption(u"Colours"_s, false, u"colour"_s), QString());
    QCOMPARE(s.settings.saveOption(u"EchoCommands"_s, true, u"echo"_s), QString());
    s.settings.rememberZoom(125);
    // The three calls share one [Options] section, each adding its own entry without touching the
    // others; the switches are stored as 0 and 1.
    QCOMPARE(s.content(), Start + "[Options]\r\nColours=0\r\nEchoCommands=1\r\nZoom=125\r\n\r\n");
}

void TestSessionSettings::optionThatCannotBeSavedIsTold() {
    Settings s;
    QVERIFY(QFile::remove(s.path()));
    // The directory takes the file's place, so the save cannot open it and must return its
    // message.
    QVERIFY(QDir(s.directory.path()).mkdir(u"TAVOLIN.INI"_s));
    QCOMPARE(s.settings.saveOption(u"Colours"_s, false, u"colour"_s),
             u"The colour setting could not be saved in TAVOLIN.INI:\nError Opening Input File"_s);
    QCOMPARE(s.settings.saveHighlights({{u"Bob"_s, 3, true}}),
             u"The highlights could not be saved in TAVOLIN.INI:\nError Opening Input File"_s);
}

void TestSessionSettings::windowPlaceIsKeptForThisRunAndTheNext() {
    Settings s;
    // This is the place already in the file, so nothing is written.
    s.settings.rememberWindowPlace(u"PlayerList"_s, {10, 20});
    QCOMPARE(s.content(), Start);
    // A negative coordinate is a valid place and must survive being written and read again.
    s.settings.rememberWindowPlace(u"Picture"_s, {-5, 300});
    QCOMPARE(s.settings.windowPlace(u"Picture"_s), QPoint(-5, 300));

    Settings next(s.content());
    QCOMPARE(next.settings.windowPlace(u"Picture"_s), QPoint(-5, 300));
    // Storing the picture's place must leave the other window's entry in the same section as it
    // was.
    QCOMPARE(next.settings.windowPlace(u"PlayerList"_s), QPoint(10, 20));
}

QTEST_GUILESS_MAIN(TestSessionSettings)
#include "tst_session_settings.moc"
