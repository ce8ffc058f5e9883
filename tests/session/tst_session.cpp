/*
 * Runs sessions without any window and checks them from both sides: the bytes they write to the
 * line and the signals they send to whoever listens. A pseudo-terminal stands in for the modem, so
 * a test reads what the session sent and writes back what a server would answer. The signals are
 * gathered as strings, which lets one comparison check their content, number and order. Replies
 * are read through the event loop, so a test waits with QTRY_COMPARE after writing to the line,
 * then checks the state that is left.
 */
#include <QSignalSpy>
#include <QTest>
#include <cstring>

#include "pseudo_terminal.h"
#include "session/session.h"
#include "session_directory.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;

namespace {

// The switch has no default, so compilers that check enum switches can point out a state added
// later. A value outside the enum gives an empty string.
QString stateName(SessionState state) {
    switch (state) {
        case SessionState::PortClosed:
            return QStringLiteral("PortClosed");
        case SessionState::PortOpen:
            return QStringLiteral("PortOpen");
        case SessionState::SessionReady:
            return QStringLiteral("SessionReady");
    }
    return {};
}

// A session with no window at all, its line a pseudo-terminal the test plays the modem on, and
// what it tells the windows kept as readable events.
struct Watched {
    // The settings are loaded before anything is connected, so signals sent while loading are not
    // recorded. The lambdas capture `this`, so the object must stay where it was built.
    Watched() {
        session.loadSettings();
        QObject::connect(&session, &Session::stateChanged, [this](SessionState state) {
            events << QStringLiteral("state ") + stateName(state);
        });
        QObject::connect(&session, &Session::statusChanged, [this](const QString& text) {
            events << QStringLiteral("status '%1'").arg(text);
        });
        QObject::connect(&session, &Session::portChanged,
                         [this](const QString& port, const QString& speed) {
                             events << QStringLiteral("port '%1' '%2'").arg(port, speed);
                         });
        QObject::connect(&session, &Session::roomChanged,
                         [this](qint64 RoomRef, const QString& RoomName) {
                             events << QStringLiteral("room %1 '%2'").arg(RoomRef).arg(RoomName);
                         });
        QObject::connect(&session.transcript(), &Transcript::lineShown,
                         [this](const QString& text, bool end, const StyleRuns& runs) {
                             // Text can be shown before its line has ended, so a line end is added
                             // only when `end` says so, and the pieces join up in `shown`.
                             // `shownRuns` gets one entry for each signal, not for each finished
                             // line.
                             shown += text + (end ? QStringLiteral("\r\n") : QString());
                             shownRuns << runs;
                         });
    }

    // Opens COM 2 and initializes the session, the set-up lines taken off the line.
    void makeReady() {
        // `openPort` returns an error text, so an empty string means that the port opened.
        QCOMPARE(session.openPort(LineSettings{}), QString());
        session.Initialize();
        qsizetype setUp = 0;
        for (const char* command : commands::Initialize) {
            // The extra 1 is the carriage return sent after each command. Taking exactly these
            // bytes off the line leaves a test's next read with only what the test itself caused.
            setUp += static_cast<qsizetype>(std::strlen(command)) + 1;
        }
        line.readAtLeast(setUp);
        events.clear();
    }

    // The order of these members matters: `directory` is built from the device path of `line`, so
    // `line` has to be declared before it.
    PseudoTerminal line;
    SessionDirectory directory{line.devicePath().toLocal8Bit()};
    Session session{workingSettings()};
    QStringList events;
    QString shown;
    QList<StyleRuns> shownRuns;
};

}  // namespace

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void stateIsKeptAndTold();
    void serverTextReachesTheWindowsAsSignals();
    void playerListsComeAsOneValue();
    void sessionsOnOneStoreFollowEachOthersSharedSettings();
};

void TestSession::stateIsKeptAndTold() {
    Watched w;
    QCOMPARE(w.session.sessionState(), SessionState::PortClosed);
    QCOMPARE(w.session.openPort(LineSettings{}), QString());
    QCOMPARE(w.session.sessionState(), SessionState::PortOpen);
    // The list fixes the order too: the state is told last, after the status and port texts.
    QCOMPARE(w.events, (QStringList{QStringLiteral("status 'Status: On Line'"),
                                    QStringLiteral("port 'COM 2' 'BAUD: 9600'"),
                                    QStringLiteral("state PortOpen")}));
    w.events.clear();
    w.session.Initialize();
    QVERIFY(w.session.SessionReady());
    QCOMPARE(w.events, QStringList{QStringLiteral("state SessionReady")});
    QCOMPARE(w.line.readAtLeast(80),
             QByteArray("@set me=_arrive/vyrt:&[vyrt] {ref:here} {name:here}\rOUTPUTPREFIX "
                        "[on]\rOUTPUTSUFFIX [off]\r"));
    w.events.clear();
    w.session.Quit();
    QCOMPARE(w.session.sessionState(), SessionState::PortOpen);
    QCOMPARE(w.events, QStringList{QStringLiteral("state PortOpen")});
    // Quitting first sends the arrival setting again with nothing after its colon, then QUIT. The
    // 27 bytes are the 22 and the 5 of these two lines, with their carriage returns.
    QCOMPARE(w.line.readAtLeast(27), QByteArray("@set me=_arrive/vyrt:\rQUIT\r"));
    w.session.shutDown();
    QCOMPARE(w.session.sessionState(), SessionState::PortClosed);
}

void TestSession::serverTextReachesTheWindowsAsSignals() {
    Watched w;
    w.makeReady();
    // `countsAsReply` makes the session expect an answer, which raises the pending count to 1. The
    // closing [off] line of the answer brings it back to 0.
    w.session.send(QStringLiteral("north"), {.countsAsReply = true});
    QCOMPARE(w.line.readAtLeast(6), QByteArray("north\r"));
    QCOMPARE(w.session.PendingReplies(), 1);
    w.line.write("[on]\r\nYou go north.\r\n[vyrt] #12 Hall\r\n[off]\r\n");
    // The [vyrt] line becomes a room signal with number 12 and name "Hall" and is not shown, nor
    // are the [on] and [off] lines. Only the server's sentence reaches `shown`.
    QTRY_COMPARE(w.events, QStringList{QStringLiteral("room 12 'Hall'")});
    QCOMPARE(w.shown, QStringLiteral("You go north.\r\n"));
    QCOMPARE(w.session.PendingReplies(), 0);
    QCOMPARE(w.session.RoomRef(), 12);
    QCOMPARE(w.session.RoomName(), QStringLiteral("Hall"));
}

void TestSession::playerListsComeAsOneValue() {
    Watched w;
    w.makeReady();
    QSignalSpy lists(&w.session, &Session::playerListsReady);
    w.session.requestPlayerList(WhoMode::RoomList);
    QCOMPARE(w.line.readAtLeast(4), QByteArray("who\r"));
    QCOMPARE(w.session.WhoMode(), WhoMode::RoomList);
    QCOMPARE(w.session.statusText(), QStringLiteral("Status: *Getting Player Info*"));
    w.line.write(
        "[on]\r\nThe players awake here are Ann, and Bob.\r\n"
        "The sleepers here are Cy.\r\n[off]\r\n");
    // Both sentences of the reply arrive in one signal, with the names already split: "Ann, and
    // Bob." gives two entries without comma, "and" or full stop.
    QTRY_COMPARE(lists.count(), 1);
    const auto read = lists.takeFirst().at(0).value<PlayerLists>();
    QCOMPARE(read[PlayerList::Awake], (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    QCOMPARE(read[PlayerList::Asleep], QStringList{QStringLiteral("Cy")});
    QCOMPARE(read.heading, QStringLiteral("The players here are:"));
    QCOMPARE(w.session.WhoMode(), WhoMode::None);
    QCOMPARE(w.session.PendingReplies(), 0);
    // The blinking status is told once the received text is read: the last one counts.
    QCOMPARE(w.session.statusText(), QStringLiteral("Status: On Line"));
    // The whole reply is used up by the request, so none of it is shown as text.
    QCOMPARE(w.shown, QString());
}

void TestSession::sessionsOnOneStoreFollowEachOthersSharedSettings() {
    // Two windows' sessions on the program's one settings store: `w` plays the line, `other`
    // only changes settings.
    Watched w;
    w.makeReady();
    Session other{workingSettings()};
    other.loadSettings();
    QSignalSpy zoomed(&w.session.options(), &SessionOptions::zoomChanged);
    QSignalSpy renamed(&w.session.macros().keys(), &MacroKeys::nameChanged);
    QSignalSpy colours(&w.session.options(), &SessionOptions::coloursChanged);
    QSignalSpy echo(&w.session.options(), &SessionOptions::echoCommandsChanged);
    // Both sessions have loaded their settings by now, so this spy counts only the changes made
    // below.
    QSignalSpy saves(&workingSettings(), &SettingsStore::changed);

    other.options().setHighlights({{QStringLiteral("dragon"), 9, false}});
    // Checked without waiting: `w` has taken over the change by the time the setter in `other`
    // returns.
    QCOMPARE(w.session.options().highlights(), other.options().highlights());
    w.line.write("A dragon lands.\r\n");
    QTRY_COMPARE(w.shown, QStringLiteral("A dragon lands.\r\n"));
    QCOMPARE(w.shownRuns.size(), 1);
    QVERIFY(!w.shownRuns.first().isEmpty());
    // The received text holds no colour codes, so the foreground 9 can only come from the
    // highlight that was set through `other`.
    QCOMPARE(w.shownRuns.first().first().style.foreground, 9);

    QCOMPARE(other.macros().keys().rename(2, QStringLiteral("&Loot")), QString());
    QCOMPARE(w.session.macros().keys().name(2), QStringLiteral("&Loot"));
    QCOMPARE(renamed.size(), 1);

    // The zoom is the program's; the colours and the echo stay each session's own.
    other.options().zoomIn();
    QCOMPARE(zoomed.size(), 1);
    QCOMPARE(w.session.options().zoom().percent(), other.options().zoom().percent());
    other.options().setColours(false);
    other.options().setEchoCommands(true);
    // `w` keeps its colours on and its echo off although `other` saved the opposite of both, and
    // its spies show that it announced no change.
    QVERIFY(w.session.options().colours());
    QVERIFY(!w.session.options().echoCommands());
    QCOMPARE(colours.size(), 0);
    QCOMPARE(echo.size(), 0);
    // Only `other` saved, once for each change: following wrote nothing.
    QCOMPARE(saves.size(), 5);
}

// Runs with a core application only, so these tests would not work if a session came to need a
// window or the clipboard.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
