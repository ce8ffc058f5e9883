#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "modem/certificate_check.h"
#include "modem/modem.h"
#include "serial/line_sender.h"
#include "session/call_follower.h"
#include "settings/settings_store.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

// The session as the calls see it, its status and set-ups kept as readable events, and the
// lines sent with their options.
struct Host : CallHost, LineSender {
    bool isReady() const override { return ready; }
    const QString& statusNow() const override { return status; }
    QString lineStatus() const override { return u"Status: On Line"_s; }
    bool outputPaused() const override { return false; }
    void showStatus(const QString& text, const QString& whole) override {
        status = text;
        events << u"status '%1' '%2'"_s.arg(text, whole);
    }
    void makeReady(bool backWhereLeft) override {
        ready = true;
        events << (backWhereLeft ? u"ready, back where left"_s : u"ready"_s);
    }
    bool send(const QString& text, const SendOptions& options) override {
        sent << text + (options.echo == SendOptions::Echo::Never ? u" (own)"_s : QString());
        return true;
    }

    bool ready = false;
    QString status = u"Status: On Line"_s;
    QStringList events;
    QStringList sent;
};

struct Calls {
    Host host;
    CallFollower calls{host, host};
    // No character is named: nothing is read from it.
    SettingsStore settings{QDir::currentPath()};
};

// The server's answer to a connect line: a row of text, and the quiet after it.
void answer(CallFollower& calls, const QString& row) {
    calls.heard();
    calls.received(row, true);
}

}  // namespace

class TestCallFollower : public QObject {
    Q_OBJECT
private slots:
    void dialFailuresAreTold_data();
    void dialFailuresAreTold();
    void refusedLogIn();
    void characterLeftReadyIsMadeReadyAgain_data();
    void characterLeftReadyIsMadeReadyAgain();
    void certificatePromptsOutsideARedial();
};

void TestCallFollower::dialFailuresAreTold_data() {
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("status");
    QTest::newRow("what and how") << u"Connection refused: the server said no"_s << QString()
                                  << u"status 'Status: Connection refused' 'Status: Connection "
                                     "refused: the server said no'"_s;
    QTest::newRow("with detail") << u"No answer"_s << u"Tried 3 addresses"_s
                                 << u"status 'Status: No answer' 'Status: No answer\nTried 3 "
                                    "addresses'"_s;
}

void TestCallFollower::dialFailuresAreTold() {
    QFETCH(QString, why);
    QFETCH(QString, detail);
    QFETCH(QString, status);
    Calls c;
    c.calls.dialFailed(why, detail);
    QCOMPARE(c.host.events, QStringList{status});
    // A stopped redial has said why already.
    c.host.events.clear();
    c.host.status = u"Status: Redial stopped"_s;
    c.calls.dialFailed(why, detail);
    QVERIFY(c.host.events.isEmpty());
}

void TestCallFollower::refusedLogIn() {
    Calls c;
    c.calls.callBegan(c.settings);
    c.calls.lineSent(u"connect Ann secret"_s);
    answer(c.calls, CallLogIn::refusals().first());
    QCOMPARE(c.host.events,
             QStringList{u"status 'Status: Log-in refused' 'Status: The server refused the log-in "
                         "of Ann (no such player, or another password). A dropped call is not "
                         "redialed until you dial again.'"_s});
    QVERIFY(!c.host.ready);
}

void TestCallFollower::characterLeftReadyIsMadeReadyAgain_data() {
    QTest::addColumn<bool>("quit");
    QTest::newRow("the call dropped") << false;
    QTest::newRow("the player said QUIT") << true;
}

// A ready session that ended without QUIT leaves its character with the room marker: its next
// log-in makes the session ready again, back where it was.
void TestCallFollower::characterLeftReadyIsMadeReadyAgain() {
    QFETCH(bool, quit);
    Calls c;
    QSignalSpy accepted(c.calls.findChild<CallLogIn*>(), &CallLogIn::accepted);
    c.host.ready = true;  // the player's own log-in, and the player initialized the session
    c.calls.callBegan(c.settings);
    c.calls.lineSent(u"connect Ann secret"_s);
    answer(c.calls, u"Welcome, Ann."_s);
    QVERIFY(accepted.wait(CallLogIn::LongestAnswerMilliseconds));
    if (quit) {
        c.calls.playerSent(u"QUIT"_s);
    }
    c.calls.callEnded();
    c.host.ready = false;

    c.calls.callBegan(c.settings);
    c.calls.lineSent(u"connect Ann secret"_s);
    answer(c.calls, u"Welcome back, Ann."_s);
    QVERIFY(accepted.wait(CallLogIn::LongestAnswerMilliseconds));
    QCOMPARE(c.host.events, quit ? QStringList() : QStringList{u"ready, back where left"_s});
}

// The refusal of a redial's certificate, which stops the redial, is followed through a real
// redial in the staying-connected tests.
void TestCallFollower::certificatePromptsOutsideARedial() {
    Calls c;
    ModemSetup setup;
    setup.identity = u"Tavolin"_s;
    Modem modem(setup);
    QVERIFY(modem.open(u"modem"_s, LineSettings{}, nullptr));
    c.calls.setModem(&modem);
    // Nobody to ask: the answer is no.
    std::optional<bool> answered;
    c.calls.certificatePrompted({true, u"Trust it?"_s}, [&](bool yes) { answered = yes; });
    QCOMPARE(answered, std::optional(false));

    QStringList asked;
    c.calls.setCertificateAsker(
        [&](const CertificatePrompt& prompt, std::function<void(bool)>) { asked << prompt.text; });
    c.calls.certificatePrompted({true, u"Trust it?"_s}, [](bool) {});
    c.calls.certificatePrompted({false, u"The certificate was refused."_s}, [](bool) {});
    QCOMPARE(asked, (QStringList{u"Trust it?"_s, u"The certificate was refused."_s}));
    QVERIFY(c.host.events.isEmpty());

    // The player's redial is the modem's own command; with none waiting there is none to stop.
    QVERIFY(c.calls.canRedial());
    c.calls.redial();
    QCOMPARE(c.host.sent, QStringList{u"ATDL (own)"_s});
    QVERIFY(!c.calls.redialPending());
    c.calls.setModem(nullptr);
    QVERIFY(!c.calls.canRedial());
}

QTEST_GUILESS_MAIN(TestCallFollower)
#include "tst_call_follower.moc"
