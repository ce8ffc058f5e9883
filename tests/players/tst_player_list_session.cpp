/*
 * Plays the server's side of a session and checks what the player gets to see. A test feeds bytes
 * in through receive(), reads the commands that went out through written(), then looks at the list
 * window, the status and lag labels, the shown text and the session's reply state. Replies come
 * closed by "[on]" and "[off]" markers, without markers, or broken off before their end. The order
 * matters: a button click makes the session expect a list, so the click has to come before the
 * reply that answers it. Each test builds its own session, so nothing carries over to the next.
 */
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>

#include "log/log_file_dialog.h"
#include "player_actions.h"
#include "players/player_list_window.h"
#include "session_fixture.h"
#include "test_files.h"
#include "text_fit.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;

namespace {

struct Ready : ReadySession {
    // Looked up anew on each call, because a closed list window is destroyed and a later reply
    // brings another one. names() and choose() dereference the result, so a test has to know that
    // the window exists before it calls them.
    Form4* list() const { return window->playerListWindow(); }

    // Rows are read in model order and with their full text, such as "Fay [3m]", so a comparison
    // with the result checks the sorting as well as the content.
    QStringList names(PlayerList which) const {
        QStringList shown;
        const QAbstractItemModel* model = list()->list(which)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            shown << model->index(row, 0).data().toString();
        }
        return shown;
    }

    // The player clicks `name` in the list `which`; the window clicked into becomes the active
    // one.
    void choose(PlayerList which, const QString& name) {
        activate(list());
        QListView* view = list()->list(which);
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name) {
                // The click goes to the viewport because visualRect() is in viewport coordinates
                // and an item view takes its mouse events there. Among equal entries the first row
                // is the one clicked.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->visualRect(model->index(row, 0)).center());
                return;
            }
        }
        // QFAIL records the failure but returns from this helper alone; the calling test goes on
        // with its next line.
        QFAIL("no such entry");
    }

    // Opens "tvlog001.txt" in the working directory through the log button and "&OK".
    void startLog() {
        // Command13[3] opens the dialog while no log is running. The same button closes a running
        // log, so a test that wants to read the file clicks it once more.
        QTest::mouseClick(window->Command13[3], Qt::LeftButton);
        auto* dialog = window->findChild<FileForm*>();
        QVERIFY(dialog && dialog->isVisible());
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        QVERIFY(window->session().log().Logging());
    }

    // `count` is the length of the expected command with its carriage return: "look Bob\r" is 4 +
    // 1 + 3 + 1 = 9 bytes.
    QByteArray written(qsizetype count) { return line.readAtLeast(count, 2000); }
};

// Fuzzball 7's answers to the set-up: it has no reply markers and knows neither command.
const QByteArray Huh = "Huh?  (Type \"help\" for help.)\r\n";
const QByteArray UnmarkedSetUpAnswers = "Property set.\r\n" + Huh + Huh;
// Its "look" in the room, and its own WHO table.
const QByteArray Look =
    "Town Square\r\nA wide square, paved with old stones.\r\nContents:\r\nDusty\r\n";
// The rows stand in the order Tester, Dee, so a list that reads Dee, Tester has been sorted and
// not just copied. The closing line carries more text after "connected.", unlike the one in
// fullListTable().
const QByteArray WhoTable =
    "Player Name           On For Idle   Doing...\r\n"
    "Tester                 00:03   0s                                              \r\n"
    "Dee                    00:10   1m                                              \r\n"
    "2 players are connected.  (Max was 2)\r\n";

// The name is relative, so this reads from the same working directory that startLog() writes to.
QByteArray logged() {
    return readFile(QStringLiteral("tvlog001.txt"));
}

}  // namespace

class TestPlayerListSession : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function, so the check is set up again for every one
    // of them.
    void init() { failOnUnexpectedWarnings(); }
    void playersThenLook();
    void oneNameListsThenLook();
    void fullListTable();
    void replyThatNeverEnds();
    void replyWhileOpenRefreshesInPlace();
    void closedWindowComesBackWithTheNextReply();
    void hundredThousandPlayers();
    void serverWithoutReplyMarkers();
    void serverWithReplyMarkers();
};

void TestPlayerListSession::playersThenLook() {
    Ready s;
    // The room's name has to be known before the reply comes, since the list's heading quotes it:
    // "The Players in Town Square are:".
    s.receive("[vyrt] #1234 Town Square\r\n");
    s.startLog();
    s.receive("before\r\n");
    click(s.window->Command13[0]);
    QCOMPARE(s.written(4), QByteArray("who\r"));
    QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: *Getting Player Info*"));
    // One command is out, so one reply is owed. The count falls back to 0 once "[off]" has closed
    // the reply.
    QCOMPARE(s.window->session().PendingReplies(), 1);

    // The names arrive unsorted and in both sentence forms. "Cy, Ann, and Bob." has to lose its
    // commas, its "and" and its full stop, while "[9m]" stays part of an idle entry.
    s.receive(
        "[on]\r\nThe players awake here are Cy, Ann, and Bob.\r\n"
        "The idlers here are Gus [9m], and Fay [3m].\r\n"
        "The sleepers here are Eve, and Dan.\r\nThe only puppet here is Hal.\r\n[off]\r\n");
    QVERIFY(s.list() && s.list()->isVisible());
    QCOMPARE(s.names(PlayerList::Awake),
             QStringList({QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")}));
    QCOMPARE(s.names(PlayerList::Idle),
             QStringList({QStringLiteral("Fay [3m]"), QStringLiteral("Gus [9m]")}));
    QCOMPARE(s.names(PlayerList::Asleep),
             QStringList({QStringLiteral("Dan"), QStringLiteral("Eve")}));
    QCOMPARE(s.names(PlayerList::Puppet), QStringList{QStringLiteral("Hal")});
    QCOMPARE(s.list()->Label1->text(), QStringLiteral("The Players in Town Square are:"));
    QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: On Line"));
    QCOMPARE(s.window->session().PendingReplies(), 0);
    QCOMPARE(s.window->session().WhoMode(), WhoMode::None);

    s.receive("after\r\n");
    // Just the two ordinary lines are shown. The room line, the markers and the sentences of the
    // reply are used up by the session.
    QCOMPARE(s.shownText(), QStringLiteral("before\nafter\n"));
    // The list comes up beside the main window, which keeps the keyboard.
    QCOMPARE(QApplication::activeWindow(), s.window.get());
    QCOMPARE(QApplication::focusWidget(), s.window->Text1);
    s.choose(PlayerList::Awake, QStringLiteral("Bob"));
    QTest::mouseClick(s.list()->Command1[Form4::Look], Qt::LeftButton);
    QCOMPARE(s.written(9), QByteArray("look Bob\r"));

    QTest::mouseClick(s.window->Command13[3], Qt::LeftButton);  // closes the log
    // The log keeps CR LF where the window shows "\n", and it holds neither the list reply nor the
    // commands sent. It is closed before this read so that nothing is still waiting to be written.
    QCOMPARE(logged(), QByteArray("before\r\nafter\r\n"));
}

void TestPlayerListSession::oneNameListsThenLook() {
    Ready s;
    QTest::mouseClick(s.window->Command13[0], Qt::LeftButton);
    QCOMPARE(s.written(4), QByteArray("who\r"));
    // With one name there is no comma or "and" to split at, and the awake sentence still says
    // "are" while the puppet one says "is".
    s.receive(
        "[on]\r\nThe players awake here are Bob.\r\nThe only puppet here is Dusty.\r\n"
        "[off]\r\n");
    QVERIFY(s.list() && s.list()->isVisible());
    QCOMPARE(s.names(PlayerList::Awake), QStringList{QStringLiteral("Bob")});
    QCOMPARE(s.names(PlayerList::Puppet), QStringList{QStringLiteral("Dusty")});
    s.choose(PlayerList::Puppet, QStringLiteral("Dusty"));
    QTest::mouseClick(s.list()->Command1[Form4::Look], Qt::LeftButton);
    QCOMPARE(s.written(11), QByteArray("look Dusty\r"));
    // A second choice, made in another list, has to replace the first; otherwise the next look
    // would still go to Dusty.
    s.choose(PlayerList::Awake, QStringLiteral("Bob"));
    QTest::mouseClick(s.list()->Command1[Form4::Look], Qt::LeftButton);
    QCOMPARE(s.written(9), QByteArray("look Bob\r"));
}

void TestPlayerListSession::fullListTable() {
    Ready s;
    QTest::mouseClick(s.window->Command13[5], Qt::LeftButton);
    QCOMPARE(s.written(4), QByteArray("WHO\r"));
    // The heading row must not become a name, and the closing line ends the table. The first word
    // of each row is the name. "ann" sorts before "Bob" because case is ignored; by character code
    // it would come last.
    s.receive(
        "[on]\r\nPlayer Name      On For Idle\r\nZed 1:02 3m\r\nann 0:10 1s\r\n"
        "Bob 0:01 0s\r\n3 players are connected.\r\n[off]\r\n");
    QVERIFY(s.list() && s.list()->isVisible());
    QCOMPARE(s.names(PlayerList::Awake),
             QStringList({QStringLiteral("ann"), QStringLiteral("Bob"), QStringLiteral("Zed")}));
    QCOMPARE(s.list()->Label1->text(), QStringLiteral("3 Active Player(s)"));
    QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: On Line"));
    QCOMPARE(s.shownText(), QString());
    // Markers are read as markers again.
    s.receive("[on]\r\n[vyrt] #6 Cellar\r\n");
    // The room number can be read here only if the "[on]" before it was not taken for one more row
    // of the table.
    QCOMPARE(s.window->session().RoomRef(), 6);
}

void TestPlayerListSession::replyThatNeverEnds() {
    Ready s;
    QTest::mouseClick(s.window->Command13[0], Qt::LeftButton);
    // Waits for the command to be on the line, so that the reply comes after its request.
    s.written(4);
    s.receive(
        "[on]\r\nBob says hello.\r\nAnn waves.\r\nThe players awake here are Ann, and Bob.\r\n");
    QCOMPARE(s.window->session().WhoMode(), WhoMode::RoomList);
    // The lines that are no list sentence add up across the whole reply: "Bob says hello." and
    // "Ann waves." are 1 and 2, and the sentence after them does not reset the count, so "one" to
    // "four" are 3 to 6.
    s.receive("one\r\ntwo\r\nthree\r\nfour\r\n[vyrt] #7 Hall\r\n");
    // The sixth line without a sentence ended the reading; the room line after it is read.
    QCOMPARE(s.window->session().WhoMode(), WhoMode::None);
    QCOMPARE(s.window->session().PendingReplies(), 0);
    QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: On Line"));
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Tavolin 0.9.2 - Hall"));
    QCOMPARE(s.shownText(), QStringLiteral("Bob says hello.\nAnn waves.\none\ntwo\nthree\nfour\n"));
    QVERIFY(s.list());
    // Names read before the reading was given up stay in the lists, but a reply that did not end
    // properly does not bring the window up.
    QVERIFY(!s.list()->isVisible());
    QCOMPARE(s.names(PlayerList::Awake),
             QStringList({QStringLiteral("Ann"), QStringLiteral("Bob")}));
}

void TestPlayerListSession::replyWhileOpenRefreshesInPlace() {
    Ready s;
    s.window->Command13[0]->click();
    s.receive("[on]\r\nThe players awake here are Ann, and Bob.\r\n[off]\r\n");
    // A QPointer turns null when its window is destroyed. The comparison below therefore fails if
    // the window was replaced, even if a new one were to get the old address.
    QPointer<Form4> first = s.list();
    QVERIFY(first && first->isVisible());
    s.choose(PlayerList::Awake, QStringLiteral("Ann"));

    s.window->Command13[0]->click();
    s.receive("[on]\r\nThe sleepers here are Cy, and Dee.\r\n[off]\r\n");
    QCOMPARE(s.list(), first.data());
    // The second reply names no one awake, so the old names and the choice of Ann must both be
    // gone. Adding to the lists would leave Ann and Bob here.
    QVERIFY(s.names(PlayerList::Awake).isEmpty());
    QCOMPARE(s.names(PlayerList::Asleep),
             QStringList({QStringLiteral("Cy"), QStringLiteral("Dee")}));
    QVERIFY(s.list()->SelectedPlayer().isEmpty());
}

void TestPlayerListSession::closedWindowComesBackWithTheNextReply() {
    Ready s;
    s.window->Command13[0]->click();
    s.receive("[on]\r\nThe players awake here are Ann, and Bob.\r\n[off]\r\n");
    QPointer<Form4> first = s.list();
    QVERIFY(first);
    first->close();  // the window's own close box unloads it
    // QTRY_VERIFY runs the event loop while it waits, which lets a deletion put off by close()
    // take place. Unlike hiding, closing destroys the window, so the next reply has to build a new
    // one.
    QTRY_VERIFY(!first);
    s.window->Command13[0]->click();
    s.receive("[on]\r\nThe players awake here are Cy, and Dee.\r\n[off]\r\n");
    QVERIFY(s.list() && s.list()->isVisible());
    QCOMPARE(s.names(PlayerList::Awake),
             QStringList({QStringLiteral("Cy"), QStringLiteral("Dee")}));
    QVERIFY(s.list()->SelectedPlayer().isEmpty());
}

void TestPlayerListSession::hundredThousandPlayers() {
    Ready s;
    s.window->Command13[5]->click();
    s.written(4);
    constexpr int Players = 100'000;
    QByteArray reply = "[on]\r\nPlayer Name      On For Idle\r\n";
    // Counting down hands over the names in roughly the reverse of the wanted order. The whole
    // reply is about 1.6 MB.
    for (int i = Players; i > 0; --i) {
        reply += "P" + QByteArray::number(i) + " 0:01 1s\r\n";
    }
    reply += "100000 players are connected.\r\n";
    s.receive(reply + "[off]\r\n");
    // Waits with the event loop running, so the test does not depend on the whole reply having
    // been read when receive() returns.
    QTRY_VERIFY(s.list() && s.list()->isVisible());
    const QStringList names = s.names(PlayerList::Awake);
    QCOMPARE(names.size(), Players);
    QCOMPARE(names.first(), QStringLiteral("P1"));
    // Names sort as text and not by number: after "P1" comes "P10", and "P2" follows much later.
    QCOMPARE(names.at(1), QStringLiteral("P10"));
    QCOMPARE(s.list()->Label1->text(), QStringLiteral("100000 Active Player(s)"));
    QCOMPARE(s.shownText(), QString());
}

void TestPlayerListSession::serverWithoutReplyMarkers() {
    Ready s;
    s.window->Timer1.stop();  // the test ticks by hand
    s.receive(UnmarkedSetUpAnswers);
    // Both "Huh?" answers to the set-up are swallowed, as they tell the session that this server
    // marks no replies.
    QCOMPARE(s.shownText(), QStringLiteral("Property set.\n"));
    QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: Replies not marked"));
    QCOMPARE(s.window->Label7->text(), QStringLiteral(" Lag: not measured"));
    // The two notices above take the place of the usual captions, and they too have to fit their
    // labels.
    QCOMPARE(unfitTexts(s.window.get()), QStringList());

    // Nothing is owed, so nothing is counted; a "Huh?" the player provokes is shown.
    QTest::keyClicks(s.window->Text1, QStringLiteral("jump"));
    QTest::keyClick(s.window->Text1, Qt::Key_Return);
    QCOMPARE(s.written(5), QByteArray("jump\r"));
    // With markers, 30 such ticks after an unanswered command show a lag of 30 secs, as
    // serverWithReplyMarkers() checks. Here even 65 must leave the lag label as it was.
    for (int second = 0; second < 65; ++second) {
        s.window->tick();
    }
    s.receive(Huh);
    QCOMPARE(s.window->session().PendingReplies(), 0);
    QCOMPARE(s.window->Label7->text(), QStringLiteral(" Lag: not measured"));
    QCOMPARE(s.window->Label7->accessibleDescription(), QStringLiteral("normal"));
    QCOMPARE(s.shownText(), QStringLiteral("Property set.\nHuh?  (Type \"help\" for help.)\n"));

    // "&Players" twice: each reply replaces the lists; the first ends in a quiet spell, the
    // second at the look that follows it, which is shown in full.
    QTest::mouseClick(s.window->Command13[0], Qt::LeftButton);
    QCOMPARE(s.written(4), QByteArray("who\r"));
    s.receive("The players awake here are Tester.\r\nThe only puppet here is Dusty.\r\n");
    // The "<=" gives one tick more than QuietSeconds, so the quiet spell is certainly over when
    // the loop ends.
    for (int second = 0; second <= PlayerListReader::QuietSeconds; ++second) {
        s.window->tick();
    }
    QVERIFY(s.list() && s.list()->isVisible());
    QCOMPARE(s.names(PlayerList::Awake), QStringList{QStringLiteral("Tester")});
    QCOMPARE(s.names(PlayerList::Puppet), QStringList{QStringLiteral("Dusty")});
    QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: On Line"));
    s.window->activateWindow();
    QTest::mouseClick(s.window->Command13[0], Qt::LeftButton);
    QCOMPARE(s.written(4), QByteArray("who\r"));
    // "Town Square" is no list sentence, so it ends the reply at once and no ticks are needed.
    // That same line must still be shown, being the start of the look.
    s.receive("The players awake here are Tester, and Dee.\r\nThe only puppet here is Dusty.\r\n" +
              Look);
    QCOMPARE(s.names(PlayerList::Awake),
             QStringList({QStringLiteral("Dee"), QStringLiteral("Tester")}));
    QCOMPARE(s.names(PlayerList::Puppet), QStringList{QStringLiteral("Dusty")});
    QCOMPARE(s.window->session().WhoMode(), WhoMode::None);
    // Kept so that the check after the WHO can prove that exactly the look, and no row of the
    // table, was added.
    const QString shownBefore = s.shownText();
    QVERIFY(shownBefore.endsWith(
        QString::fromLatin1(Look).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));

    // "&WHO" and a look after it: the table ends at its closing line, the look is all shown.
    s.window->activateWindow();
    QTest::mouseClick(s.window->Command13[5], Qt::LeftButton);
    QCOMPARE(s.written(4), QByteArray("WHO\r"));
    s.receive(WhoTable + Look + "[vyrt] #6 Cellar\r\n");
    QVERIFY(s.list()->isVisible());
    QCOMPARE(s.names(PlayerList::Awake),
             QStringList({QStringLiteral("Dee"), QStringLiteral("Tester")}));
    // A WHO table fills the awake list alone, so Dusty from the reply before must be gone.
    QVERIFY(s.names(PlayerList::Puppet).isEmpty());
    QCOMPARE(s.list()->Label1->text(), QStringLiteral("2 Active Player(s)"));
    QCOMPARE(s.shownText(), shownBefore + QString::fromLatin1(Look).replace(QStringLiteral("\r\n"),
                                                                            QStringLiteral("\n")));
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Tavolin 0.9.2 - Cellar"));
    QCOMPARE(s.window->session().PendingReplies(), 0);
    // A serial line cannot ask the server for timing marks: nothing followed the commands.
    QCOMPARE(s.line.readAvailable(), QByteArray());
    QCOMPARE(s.window->Label7->text(), QStringLiteral(" Lag: not measured"));
}

void TestPlayerListSession::serverWithReplyMarkers() {
    Ready s;
    s.window->Timer1.stop();
    // Fuzzball 6 sets its markers without a word.
    s.receive("Property set.\r\n");
    QCOMPARE(s.window->Label6->text(), QStringLiteral("Status: On Line"));
    QTest::keyClicks(s.window->Text1, QStringLiteral("jump"));
    QTest::keyClick(s.window->Text1, Qt::Key_Return);
    QCOMPARE(s.written(5), QByteArray("jump\r"));
    // One reply is owed from "jump" on, and each tick stands for one second of waiting. The
    // thirtieth already counts as "30 seconds or more".
    for (int second = 0; second < 30; ++second) {
        s.window->tick();
    }
    QCOMPARE(s.window->Label7->caption(), QStringLiteral(" Current Lag: 30 secs"));
    QCOMPARE(s.window->Label7->accessibleDescription(),
             QStringLiteral("waiting 30 seconds or more"));
    s.receive("[on]\r\n" + Huh + "[off]\r\n");
    QCOMPARE(s.window->session().PendingReplies(), 0);
    QCOMPARE(s.window->Label7->accessibleDescription(), QStringLiteral("normal"));
    // The player's own command drew this "Huh?", so it is shown, without the markers around it.
    QCOMPARE(s.shownText(), QStringLiteral("Property set.\nHuh?  (Type \"help\" for help.)\n"));

    // A list with its markers, a look after it: as ever.
    QTest::mouseClick(s.window->Command13[5], Qt::LeftButton);
    QCOMPARE(s.written(4), QByteArray("WHO\r"));
    // The first "[off]" ends the table. The look has a marked block of its own, which must go to
    // the text and not into the lists.
    s.receive("[on]\r\n" + WhoTable + "[off]\r\n[on]\r\n" + Look + "[off]\r\n");
    QCOMPARE(s.names(PlayerList::Awake),
             QStringList({QStringLiteral("Dee"), QStringLiteral("Tester")}));
    QCOMPARE(s.list()->Label1->text(), QStringLiteral("2 Active Player(s)"));
    QVERIFY(s.shownText().endsWith(QStringLiteral("Contents:\nDusty\n")));
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPlayerListSession)
#include "tst_player_list_session.moc"
