/*
 * Checks that a session's options take effect, are told by signal and reach the settings file. The
 * fixture joins the options to a real receive path and transcript, so a colour change shows in the
 * style runs of a received line and a highlight in the transcript's signal. Signals are recorded
 * as text in one list, which lets a test compare their order as well as their content. Events
 * raised by loading are set apart first, so that each test sees only what its own calls cause.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

#include "log/session_log.h"
#include "receive_recorder.h"
#include "session/session_options.h"
#include "session/session_settings.h"
#include "session/transcript.h"
#include "settings/settings_store.h"
#include "test_files.h"

using namespace tavolin;
using namespace Qt::StringLiterals;
using tavolin::testing::readFile;
using tavolin::testing::ReceiveRecorder;
using tavolin::testing::writeFile;

namespace {

// The options of a session whose settings file holds `content`, over a real receive path and
// transcript, with what they tell recorded as readable events.
struct Options {
    explicit Options(const QByteArray& content = {}) {
        [&] { QVERIFY(writeFile(path(), content)); }();
        // The connections are made before load(), because loading itself emits signals that the
        // tests check.
        QObject::connect(&options, &SessionOptions::coloursChanged,
                         [this](bool on) { events << u"colours %1"_s.arg(on); });
        QObject::connect(&options, &SessionOptions::echoCommandsChanged,
                         [this](bool on) { events << u"echo %1"_s.arg(on); });
        QObject::connect(&options, &SessionOptions::zoomChanged,
                         [this](int percent) { events << u"zoom %1"_s.arg(percent); });
        QObject::connect(&options, &SessionOptions::warning,
                         [this](const QString& text) { events << u"warning "_s + text; });
        options.load(settings.load().settings);
        // Moves the events of loading aside and leaves the list empty for the test.
        toldOnLoad = std::exchange(events, {});
    }
    QString path() const { return QDir(directory.path()).filePath(u"TAVOLIN.INI"_s); }
    QByteArray content() const { return readFile(path()); }
    // What the receive path shows of a line in the server's red.
    StyleRuns runsOfRed() {
        // Earlier lines are dropped first, so the runs returned belong to the line fed here. Empty
        // runs mean that the line was shown plain, or not shown at all.
        sink.shows.clear();
        path_.feed("\x1b[31mred\r\n", false);
        return sink.shows.isEmpty() ? StyleRuns{} : sink.shows.first().runs;
    }

    // The order of declaration matters: the options refer to the settings, receive path and
    // transcript, and these refer to members above them.
    QTemporaryDir directory;
    SettingsStore store{directory.path()};
    SessionSettings settings{store};
    LagMeter lag;
    ReceiveRecorder sink;
    ReceivePath path_{lag, sink};
    SessionLog log;
    Transcript transcript{log};
    SessionOptions options{settings, path_, transcript};
    QStringList toldOnLoad;
    QStringList events;
};

}  // namespace

class TestSessionOptions : public QObject {
    Q_OBJECT
private slots:
    void loadTellsTheSwitchesAndTakesTheRest();
    void coloursActOnTheReceivePathAndAreSaved();
    void echoIsSavedOnlyWhenItChanges();
    void highlightsActOnTheTranscriptAndAreSaved();
    void zoomIsRememberedOnlyWhenItChanges();
    void saveThatFailedIsWarnedOf();
};

void TestSessionOptions::loadTellsTheSwitchesAndTakesTheRest() {
    Options o(
        "[Options]\r\nColours=0\r\nEchoCommands=1\r\nZoom=130\r\n\r\n"
        "[Highlights]\r\nBob=yellow\r\na=pink\r\n\r\n");
    // Only the two switches are told on loading; the zoom and highlights are taken silently and
    // have to be read from the options.
    QCOMPARE(o.toldOnLoad, (QStringList{u"colours 0"_s, u"echo 1"_s}));
    QVERIFY(!o.options.colours());
    QVERIFY(o.runsOfRed().isEmpty());
    QVERIFY(o.options.echoCommands());
    // The file's 130 is not kept as it stands: it becomes 125.
    QCOMPARE(o.options.zoom().percent(), 125);
    // "Bob=yellow" is taken as colour 3 with its flag off, while "a=pink" is left out and reported
    // as the one problem.
    QCOMPARE(o.options.highlights(), (Highlights{{u"Bob"_s, 3, false}}));
    QCOMPARE(o.options.highlightProblems().size(), 1);
}

void TestSessionOptions::coloursActOnTheReceivePathAndAreSaved() {
    Options o;
    QVERIFY(o.options.colours());
    QVERIFY(!o.runsOfRed().isEmpty());
    o.options.setColours(false);
    QVERIFY(o.runsOfRed().isEmpty());
    QCOMPARE(o.events, QStringList{u"colours 0"_s});
    QCOMPARE(o.content(), QByteArray("[Options]\r\nColours=0\r\n\r\n"));
    // Setting the value it already has tells nothing more.
    o.options.setColours(false);
    QCOMPARE(o.events, QStringList{u"colours 0"_s});
}

void TestSessionOptions::echoIsSavedOnlyWhenItChanges() {
    Options o;
    // Echo is off by default, so this changes nothing, and the file must stay empty rather than
    // gain an entry for the default.
    o.options.setEchoCommands(false);
    QCOMPARE(o.events, QStringList());
    QCOMPARE(o.content(), QByteArray());
    o.options.setEchoCommands(true);
    QVERIFY(o.options.echoCommands());
    QCOMPARE(o.events, QStringList{u"echo 1"_s});
    QCOMPARE(o.content(), QByteArray("[Options]\r\nEchoCommands=1\r\n\r\n"));
}

void TestSessionOptions::highlightsActOnTheTranscriptAndAreSaved() {
    Options o("[Highlights]\r\na=pink\r\n\r\n");
    QCOMPARE(o.options.highlightProblems().size(), 1);
    QSignalSpy notified(&o.transcript, &Transcript::highlightNotified);
    const Highlights dragon{{u"dragon"_s, 2, true}};
    o.options.setHighlights(dragon);
    QCOMPARE(o.options.highlights(), dragon);
    // The problem found on loading goes away once the highlights are replaced.
    QCOMPARE(o.options.highlightProblems(), QStringList());
    o.transcript.showReceived(u"a dragon lands"_s, true, {}, true);
    QCOMPARE(notified.size(), 1);
    // The section is rewritten as a whole: the unusable "a=pink" entry is gone and only the new
    // highlight remains.
    QCOMPARE(o.content(),
             QByteArray("[Highlights]\r\n") + highlightEntry(dragon.first()).toUtf8() + "\r\n\r\n");
    QCOMPARE(o.events, QStringList());
}

void TestSessionOptions::zoomIsRememberedOnlyWhenItChanges() {
    Options o;
    // The zoom starts at actual size, so this is no change and tells nothing.
    o.options.zoomToActualSize();
    QCOMPARE(o.events, QStringList());
    o.options.zoomIn();
    QCOMPARE(o.events, QStringList{u"zoom 110"_s});
    QCOMPARE(o.content(), QByteArray("[Options]\r\nZoom=110\r\n\r\n"));
    // Steps down until no smaller zoom is left, which the file then shows as 80. The further
    // zoomOut() below must neither emit a signal nor alter that entry.
    while (o.options.zoom().canZoomOut()) {
        o.options.zoomOut();
    }
    o.events.clear();
    o.options.zoomOut();
    QCOMPARE(o.events, QStringList());
    QCOMPARE(o.content(), QByteArray("[Options]\r\nZoom=80\r\n\r\n"));
}

void TestSessionOptions::saveThatFailedIsWarnedOf() {
    Options o;
    QVERIFY(QFile::remove(o.path()));
    // A directory with the file's name makes opening it fail, whatever rights the test runs with.
    QVERIFY(QDir(o.directory.path()).mkdir(u"TAVOLIN.INI"_s));
    o.options.setColours(false);
    o.options.setHighlights({{u"Bob"_s, 3, true}});
    // The option takes effect for this run all the same.
    QVERIFY(!o.options.colours());
    // The change is told before the warning about saving it. The highlights have no change signal
    // in this list, so they add only their warning.
    QCOMPARE(o.events,
             (QStringList{u"colours 0"_s,
                          u"warning The colour setting could not be saved in TAVOLIN.INI:\n"
                          u"Error Opening Input File"_s,
                          u"warning The highlights could not be saved in TAVOLIN.INI:\n"
                          u"Error Opening Input File"_s}));
}

QTEST_GUILESS_MAIN(TestSessionOptions)
#include "tst_session_options.moc"
