/*
 * Plays the server's replies to "who" and "WHO" through the receive path and checks which lines
 * become player lists, which stay visible and when a request is over. A list is requested first;
 * then bytes arrive whole or one at a time, and a recorder keeps the lists, the heading, the
 * status texts and the text shown. Some replies are framed by [on] and [off]. Others have no
 * frame, and their end must be found from a closing line, a foreign line or a quiet spell, for
 * which the tests also let seconds pass.
 */
#include <QTest>
#include <array>

#include "receive_recorder.h"
#include "session/receive_path.h"

using namespace tavolin;
using tavolin::testing::ReceiveRecorder;

namespace {

// The data rows keep the mode as a plain number. Besides -1 and 2, a number means no request, and
// the rows write 0 for a request that has ended.
WhoMode whoModeFor(int number) {
    return number == -1 ? WhoMode::RoomList : number == 2 ? WhoMode::FullList : WhoMode::None;
}

// A session that asked for a list (`whoMode` -1 for "who", 2 for "WHO") in the room
// `roomName`, `pending` answers owed and the oldest waited for 7 seconds.
struct Run {
    // The order matters: the room becomes known before the request, because a room line that
    // arrives inside a reply is not taken as a change of room.
    explicit Run(int whoMode, int pending, const QString& roomName) {
        if (!roomName.isEmpty()) {
            // The carriage return completes the line, so the room's name is already known when the
            // list is requested. The room is numbered 0, which replies() expects to find again.
            path.feed(QByteArray("[vyrt] #0 " + roomName.toLatin1() + '\r'), true);
        }
        for (int i = 0; i < pending; ++i) {
            lag.replyOwed();
        }
        for (int second = 0; second < 7; ++second) {
            lag.tick();
        }
        // Comes after the ticks, so the request is made while the lag already stands at 7 seconds
        // if a reply is owed.
        path.playerList().request(whoModeFor(whoMode), true);
        // Forgets what the set-up itself caused, so the rows list only what the reply brings
        // about. The status is then put back by hand, as the text from which the reader's changes
        // start.
        sink.clear();
        sink.status = QStringLiteral("Status: *Getting Player Info*");
    }
    LagMeter lag;
    ReceiveRecorder sink;
    // Built from lag and sink and therefore declared after them: members are made in the order of
    // their declaration.
    ReceivePath path{lag, sink};
};

// Ends each text with a line break, so an empty string in a row becomes an empty line from the
// server.
QByteArray lines(const QStringList& texts) {
    QByteArray bytes;
    for (const QString& text : texts) {
        bytes += text.toLatin1() + "\r\n";
    }
    return bytes;
}

QStringList texts(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items) {
        list << QString::fromLatin1(item);
    }
    return list;
}

// While a room list is read the status changes between Getting and Blank, and OnLine marks the end
// of the request.
const QString Getting = QStringLiteral("Status: *Getting Player Info*");
const QString Blank = QStringLiteral("Status: ");
const QString OnLine = QStringLiteral("Status: On Line");

}  // namespace

// replies and roomListNames cover replies between [on] and [off], and hundredThousandLineTable a
// long one of that kind. unmarkedReplies covers those without a frame, where time counts as well.
class TestPlayerListReader : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void roomListNames_data();
    void roomListNames();
    void hundredThousandLineTable();
    void unmarkedReplies_data();
    void unmarkedReplies();
};

void TestPlayerListReader::replies_data() {
    QTest::addColumn<int>("whoMode");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QString>("roomName");
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<QStringList>("awake");
    QTest::addColumn<QStringList>("idle");
    QTest::addColumn<QStringList>("asleep");
    QTest::addColumn<QStringList>("puppets");
    QTest::addColumn<QString>("heading");  // empty: the window was not shown
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("endWhoMode");
    QTest::addColumn<int>("endPending");
    QTest::addColumn<int>("endWhoLineCount");
    QTest::addColumn<int>("roomLines");

    const QStringList none;
    // The two sentences and the frame stay out of the text. "You are the only one awake here."
    // gives no name but still switches the status, hence Blank and then Getting for two sentences.
    QTest::newRow("room list of four lines")
        << -1 << 1 << QString()
        << texts({"[on]", "You are the only one awake here.",
                  "The sleepers here are Ann, Bob, and Cy.", "[off]"})
        << none << none << texts({"Ann", "Bob", "Cy"}) << none
        << QStringLiteral("The players here are:") << QStringList{Blank, Getting, OnLine}
        << QString() << 0 << 0 << 0 << 0;
    // The same reply in a room whose name is known puts that name in the heading. One sentence
    // switches the status once, to Blank, before OnLine.
    QTest::newRow("room list in a known room")
        << -1 << 1 << QStringLiteral("Town Square")
        << texts({"[on]", "The players awake here are Ann, Bob, and Cy.", "[off]"})
        << texts({"Ann", "Bob", "Cy"}) << none << none << none
        << QStringLiteral("The Players in Town Square are:") << QStringList{Blank, OnLine}
        << QString() << 0 << 0 << 0 << 0;
    // Sentences for one person and for several add to the same list: Dan comes from the first
    // kind, Fay and Gus from the second. The time in brackets stays part of the name.
    QTest::newRow("every sentence")
        << -1 << 1 << QString()
        << texts({"[on]", "Also Dan is idle here.", "Also Eve is asleep here.",
                  "The only puppet here is Bob.", "The idlers here are Fay [3m], and Gus [12m].",
                  "The puppets here are Hal, and Ivy.", "[off]"})
        << none << texts({"Dan", "Fay [3m]", "Gus [12m]"}) << texts({"Eve"})
        << texts({"Bob", "Hal", "Ivy"}) << QStringLiteral("The players here are:")
        << QStringList{Blank, Getting, Blank, Getting, Blank, OnLine} << QString() << 0 << 0 << 0
        << 0;
    // Inside the frame a foreign line does not end the reply, and the names after it are still
    // taken. Three lines reach the text, among them the room line, which does not count as
    // entering a room. The line count ends at 2.
    QTest::newRow("other lines stay visible and are counted")
        << -1 << 1 << QString()
        << texts({"[on]", "Somebody says hi.", "", "There are no sleepers here.",
                  "[vyrt] #99 Cellar", "The players awake here are Ann, and Bob.", "[off]"})
        << texts({"Ann", "Bob"}) << none << none << none << QStringLiteral("The players here are:")
        << QStringList{Blank, OnLine}
        << QStringLiteral("Somebody says hi.\r\n\r\n[vyrt] #99 Cellar\r\n") << 0 << 0 << 2 << 0;
    // A sentence made of separators alone gives no names, yet it is recognised: it is hidden from
    // the text and switches the status.
    QTest::newRow("empty names between separators are stepped over")
        << -1 << 1 << QString()
        << texts({"[on]", "The players awake here are , , Ann, Bob, and Cy.",
                  "The puppets here are , , , ,", "[off]"})
        << texts({"Ann", "Bob", "Cy"}) << none << none << none
        << QStringLiteral("The players here are:") << QStringList{Blank, Getting, OnLine}
        << QString() << 0 << 0 << 0 << 0;
    QTest::newRow("names with markup are names")
        << -1 << 1 << QString()
        << texts({"[on]", "The players awake here are <b>Ann</b>, and <a href=x>Bob</a>.", "[off]"})
        << texts({"<b>Ann</b>", "<a href=x>Bob</a>"}) << none << none << none
        << QStringLiteral("The players here are:") << QStringList{Blank, OnLine} << QString() << 0
        << 0 << 0 << 0;
    // With no reply owed there is nothing to settle, and the number of pending replies must stay
    // at 0 and not drop to -1.
    QTest::newRow("a typed who owes no reply and takes none below zero")
        << -1 << 0 << QString()
        << texts({"[on]", "The players awake here are Ann, and Bob.", "[off]"})
        << texts({"Ann", "Bob"}) << none << none << none << QStringLiteral("The players here are:")
        << QStringList{Blank, OnLine} << QString() << 0 << 0 << 0 << 0;
    // The sentence in the middle does not restart the count, so "six" is the sixth stray line. Ann
    // and Bob were read but no window is shown for them. The request is over after that, and the
    // room line at the end is read as a real one.
    QTest::newRow("a reply that never ends gives up at its sixth stray line")
        << -1 << 2 << QString()
        << texts({"[on]", "one", "two", "The sleepers here are Ann, and Bob.", "three", "four",
                  "five", "six", "[on]", "[vyrt] #5 Hall"})
        << none << none << texts({"Ann", "Bob"}) << none << QString() << QStringList{Blank, OnLine}
        << QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n") << 0 << 0 << 5 << 1;
    // A full list counts the players and leaves out the room, though its name is known. The column
    // titles and the closing line are not players.
    QTest::newRow("full list") << 2 << 1 << QStringLiteral("Town Square")
                               << texts({"[on]", "Player Name      On For Idle", "Ann 1:02 3m",
                                         "Bob 0:10 1s", "2 players are connected.", "[off]"})
                               << texts({"Ann", "Bob"}) << none << none << none
                               << QStringLiteral("2 Active Player(s)")
                               << QStringList{Blank, Blank, Blank, QStringLiteral("Status: *"),
                                              OnLine}
                               << QString() << 0 << 0 << 2 << 0;
    // "Whoopi" begins with "who" in another case and is taken for the start of a reply, so Ann and
    // Bob are dropped. The line of Cy then stands where the column titles do and is passed over,
    // which leaves Dee alone.
    QTest::newRow("a table line starting with who starts the reply again")
        << 2 << 1 << QString()
        << texts({"[on]", "Player Name      On For Idle", "Ann 1:02 3m", "Bob 0:10 1s",
                  "Whoopi 0:01 1s", "Cy 0:05 2s", "Dee 0:07 9s", "3 players are connected.",
                  "[off]"})
        << texts({"Dee"}) << none << none << none << QStringLiteral("1 Active Player(s)")
        << QStringList{Blank, Blank, Blank, Blank, Blank, Blank, OnLine} << QString() << 0 << 0 << 2
        << 0;
    // Three of the six dashed lines reach the text. After the sixth the request is over, so
    // "after" is ordinary text, and no window is shown.
    QTest::newRow("a table without players gives up at its sixth such line")
        << 2 << 1 << QString()
        << texts({"[on]", "-----", "-----", "-----", "-----", "-----", "-----", "after", "[off]"})
        << none << none << none << none << QString()
        << QStringList{Blank, Blank, Blank, Blank, Blank, Blank, OnLine}
        << QStringLiteral("-----\r\n-----\r\n-----\r\nafter\r\n") << 0 << 0 << 5 << 0;
    // Three names give the status texts blank, "*" and "*G", one character more for each. "D x" is
    // the last line before [off] and is taken for the closing line, so D is not in the list.
    QTest::newRow("the status text grows by one character per name")
        << 2 << 1 << QString() << texts({"[on]", "Name", "A x", "B x", "C x", "D x", "[off]"})
        << texts({"A", "B", "C"}) << none << none << none << QStringLiteral("3 Active Player(s)")
        << QStringList{Blank,
                       Blank,
                       Blank,
                       QStringLiteral("Status: *"),
                       QStringLiteral("Status: *G"),
                       OnLine}
        << QString() << 0 << 0 << 2 << 0;
}

void TestPlayerListReader::replies() {
    QFETCH(int, whoMode);
    QFETCH(int, pending);
    QFETCH(QString, roomName);
    QFETCH(QStringList, reply);
    QFETCH(QStringList, awake);
    QFETCH(QStringList, idle);
    QFETCH(QStringList, asleep);
    QFETCH(QStringList, puppets);
    QFETCH(QString, heading);
    QFETCH(QStringList, statuses);
    QFETCH(QString, shown);
    QFETCH(int, endWhoMode);
    QFETCH(int, endPending);
    QFETCH(int, endWhoLineCount);
    QFETCH(int, roomLines);

    const QByteArray bytes = lines(reply);
    // The same bytes are fed whole and then one at a time into a new Run. The results must be
    // equal, because where the network cuts a line must not matter.
    for (bool byteByByte : {false, true}) {
        Run run(whoMode, pending, roomName);
        if (byteByByte) {
            for (char byte : bytes) {
                // The view points at the loop's own variable, which changes with the next byte, so
                // it is good for this one call.
                run.path.feed(QByteArrayView(&byte, 1), true);
            }
        } else {
            run.path.feed(bytes, true);
        }
        const ReceiveRecorder& sink = run.sink;
        QCOMPARE(sink.lists[PlayerList::Awake], awake);
        QCOMPARE(sink.lists[PlayerList::Idle], idle);
        QCOMPARE(sink.lists[PlayerList::Asleep], asleep);
        QCOMPARE(sink.lists[PlayerList::Puppet], puppets);
        QCOMPARE(sink.heading, heading);
        // An empty heading in a row means that the window stayed closed. Otherwise it is opened
        // once for the whole reply, not once for each sentence.
        QCOMPARE(sink.shownLists, heading.isEmpty() ? 0 : 1);
        QCOMPARE(sink.statuses, statuses);
        QCOMPARE(sink.shown, shown);
        QCOMPARE(run.path.playerList().WhoMode(), whoModeFor(endWhoMode));
        QCOMPARE(run.lag.PendingReplies(), endPending);
        // The Run starts with a wait of 7 seconds when a reply is owed, so the end of the request
        // has to bring the lag back to zero.
        QCOMPARE(run.lag.LagSeconds(), 0);
        QCOMPARE(run.path.playerList().WhoLineCount(), endWhoLineCount);
        QCOMPARE(sink.rooms, roomLines);
        if (roomLines == 0) {
            // A room line read as part of the reply leaves the room as it was.
            QCOMPARE(run.path.RoomName(), roomName);
            QCOMPARE(run.path.RoomRef(), 0);
        }
    }
}

// "list" is the one list that should receive the names; the test expects the others to be empty.
void TestPlayerListReader::roomListNames_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("list");
    QTest::addColumn<QStringList>("names");

    // The lists as the server writes them: "Ann", "Ann, and Bob", "Ann, Bob, and Cy".
    const QStringList everyone{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")};
    const struct {
        const char* sentence;
        PlayerList list;
    } sentences[] = {{"The players awake here are", PlayerList::Awake},
                     {"The idlers here are", PlayerList::Idle},
                     {"The sleepers here are", PlayerList::Asleep},
                     {"The puppets here are", PlayerList::Puppet}};
    for (const auto& [sentence, list] : sentences) {
        for (qsizetype count = 1; count <= everyone.size(); ++count) {
            const QStringList names = everyone.first(count);
            // Joins all names but the last, which the lines below add. For one name this part is
            // empty and the line is just "Ann"; for three it is "Ann, Bob", then ", and " and
            // "Cy".
            QString listed = names.first(count - 1).join(QStringLiteral(", "));
            if (count > 1) {
                listed += QStringLiteral(", and ");
            }
            listed += names.last();
            // The full stop is optional, so each sentence is tried with it and without it: four
            // lists, three lengths and two endings make 24 rows.
            for (const char* end : {".", ""}) {
                const QString line = QLatin1String(sentence) + u' ' + listed + QLatin1String(end);
                QTest::newRow(qPrintable(line)) << line << static_cast<int>(list) << names;
            }
        }
    }
    const auto row = [](const char* line, PlayerList list, const QStringList& names) {
        QTest::newRow(line) << QString::fromLatin1(line) << static_cast<int>(list) << names;
    };
    row("The only puppet here is Dusty.", PlayerList::Puppet, texts({"Dusty"}));
    row("The only puppet here is Dusty", PlayerList::Puppet, texts({"Dusty"}));
    // A sentence that breaks off before its name is still recognised and hidden, but gives no
    // name, not even the full stop.
    row("The only puppet here is.", PlayerList::Puppet, {});
    row("The idlers here are Fay [3m].", PlayerList::Idle, texts({"Fay [3m]"}));
    row("The idlers here are Fay [3m], and Gus [12m].", PlayerList::Idle,
        texts({"Fay [3m]", "Gus [12m]"}));
    // A full stop inside a name stays; only the sentence's own is dropped.
    row("The sleepers here are J.R., and Ann..", PlayerList::Asleep, texts({"J.R.", "Ann."}));
    row("The players awake here are Dr.Who.", PlayerList::Awake, texts({"Dr.Who"}));
    // One name before the sentence, as ever: the word after the first five characters.
    row("Also Dan is idle here.", PlayerList::Idle, texts({"Dan"}));
    // "Only " is as long as "Also ", five characters with its blank, so the name is found at the
    // same place.
    row("Only Dan is idle here.", PlayerList::Idle, texts({"Dan"}));
    row("Also Eve is asleep here.", PlayerList::Asleep, texts({"Eve"}));
    row("Only Eve is asleep here.", PlayerList::Asleep, texts({"Eve"}));
}

void TestPlayerListReader::roomListNames() {
    QFETCH(QString, line);
    QFETCH(int, list);
    QFETCH(QStringList, names);

    Run run(-1, 1, QString());
    run.path.feed(lines({QStringLiteral("[on]"), line, QStringLiteral("[off]")}), true);
    // Goes through all lists, so a name that was also put into a wrong one is noticed.
    for (int other = 0; other < static_cast<int>(run.sink.lists.names.size()); ++other) {
        QCOMPARE(run.sink.lists.names[static_cast<std::size_t>(other)],
                 other == list ? names : QStringList());
    }
    QCOMPARE(run.sink.shown, QString());
    QCOMPARE(run.sink.shownLists, 1);
}

// A table with far more players than the status text has characters. The list must come out whole,
// and work that grew with the list for each line would make this test very slow.
void TestPlayerListReader::hundredThousandLineTable() {
    constexpr int Players = 100'000;
    QByteArray bytes = "[on]\r\nPlayer Name      On For Idle\r\n";
    for (int i = 0; i < Players; ++i) {
        bytes += "Player" + QByteArray::number(i) + " 0:01 1s\r\n";
    }
    bytes += "100000 players are connected.\r\n[off]\r\n";
    Run run(2, 1, QString());
    run.path.feed(bytes, true);
    QCOMPARE(run.sink.lists[PlayerList::Awake].size(), Players);
    // The players are numbered from 0, so the last is 99999. The closing line after it, which
    // begins with a number, must not become a player.
    QCOMPARE(run.sink.lists[PlayerList::Awake].last(), QStringLiteral("Player99999"));
    QCOMPARE(run.sink.heading, QStringLiteral("100000 Active Player(s)"));
    QCOMPARE(run.sink.shown, QString());
    QCOMPARE(run.path.playerList().WhoMode(), WhoMode::None);
}

// A line that stands for a second passing without anything received.
const QString QuietSecond = QStringLiteral("(a quiet second)");

// These replies come without [on] and [off]. A row therefore often goes on with other lines or
// quiet seconds, to show where the reader takes the reply to be over.
void TestPlayerListReader::unmarkedReplies_data() {
    QTest::addColumn<int>("whoMode");
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<QStringList>("awake");
    QTest::addColumn<QStringList>("puppets");
    QTest::addColumn<QString>("heading");  // empty: the window was not shown
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("endWhoMode");
    QTest::addColumn<int>("roomLines");

    const QStringList none;
    const QStringList look = texts({"Town Square", "A wide square.", "Contents:", "Tester"});
    const QString lookShown =
        QStringLiteral("Town Square\r\nA wide square.\r\nContents:\r\nTester\r\n");
    const QStringList table =
        texts({"Player Name           On For Idle   Doing...",
               "Tester                 00:03   0s     ", "Dee                    00:10   1m     "});
    const QStringList quiet{QuietSecond, QuietSecond, QuietSecond};
    // "Tester" is in the table and again in the look that follows. After the closing line it is
    // text and not a third player.
    QTest::newRow("the table ends at its closing line, the look after it is shown")
        << 2 << table + texts({"2 players are connected.  (Max was 2)"}) + look
        << texts({"Tester", "Dee"}) << none << QStringLiteral("2 Active Player(s)") << lookShown
        << 0 << 0;
    // Takes the column titles and the first player, and closes with "1 player is", the singular,
    // which must be recognised like the plural.
    QTest::newRow("a closing line for one player")
        << 2 << table.first(2) + texts({"1 player is connected.  (Max was 1)"}) + look
        << texts({"Tester"}) << none << QStringLiteral("1 Active Player(s)") << lookShown << 0 << 0;
    QTest::newRow("a closing line without the greatest count")
        << 2 << table + texts({"2 players are connected."}) + look << texts({"Tester", "Dee"})
        << none << QStringLiteral("2 Active Player(s)") << lookShown << 0 << 0;
    // "2 online" is not a closing line the reader knows, so three quiet seconds end the table. As
    // its last line it is neither counted as a player nor shown.
    QTest::newRow("a table without its closing line ends in a quiet spell")
        << 2 << table + texts({"2 online"}) + quiet << texts({"Tester", "Dee"}) << none
        << QStringLiteral("2 Active Player(s)") << QString() << 0 << 0;
    // Dee arrives after the pause. Had one quiet second ended the table, Dee would be missing and
    // the rest would be shown as text.
    QTest::newRow("a second of quiet in the table does not end it")
        << 2
        << table.first(2) + QStringList{QuietSecond} + table.sliced(2) +
               texts({"2 players are connected."})
        << texts({"Tester", "Dee"}) << none << QStringLiteral("2 Active Player(s)") << QString()
        << 0 << 0;
    // A room list has no closing line. "Ann waves." comes before its first sentence and is shown
    // without ending the request; "Town Square" comes after the sentences, ends the list and must
    // itself not be lost.
    QTest::newRow("room list, then a look: the look ends it and is shown")
        << -1
        << texts({"Ann waves.", "The players awake here are Ann, and Bob.",
                  "The only puppet here is Dusty."}) +
               look
        << texts({"Ann", "Bob"}) << texts({"Dusty"}) << QStringLiteral("The players here are:")
        << QStringLiteral("Ann waves.\r\n") + lookShown << 0 << 0;
    // Without a frame the room line does not belong to the reply. It closes the list and is then
    // read as entering a room, hence one room line and nothing shown.
    QTest::newRow("room list, then a room line: it is read as one")
        << -1
        << texts({"The players awake here are Ann.", "There are no sleepers here.",
                  "[vyrt] #6 Cellar"})
        << texts({"Ann"}) << none << QStringLiteral("The players here are:") << QString() << 0 << 1;
    QTest::newRow("room list ended by a quiet spell")
        << -1 << texts({"The players awake here are Ann."}) + quiet << texts({"Ann"}) << none
        << QStringLiteral("The players here are:") << QString() << 0 << 0;
    // Nothing was read, so no window appears, but the request must not stay open and wait for a
    // later sentence.
    QTest::newRow("no reply and a quiet spell: the request is given up")
        << -1 << quiet << none << none << QString() << QString() << 0 << 0;
    // With no sentence seen, stray lines are counted as in the framed replies, and all six are
    // shown. The room line after them is read as usual.
    QTest::newRow("a room list that never comes gives up at its sixth stray line")
        << -1 << texts({"1", "2", "3", "4", "5", "6", "[vyrt] #6 Cellar"}) << none << none
        << QString() << QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n") << 0 << 1;
}

void TestPlayerListReader::unmarkedReplies() {
    QFETCH(int, whoMode);
    QFETCH(QStringList, reply);
    QFETCH(QStringList, awake);
    QFETCH(QStringList, puppets);
    QFETCH(QString, heading);
    QFETCH(QString, shown);
    QFETCH(int, endWhoMode);
    QFETCH(int, roomLines);

    for (bool byteByByte : {false, true}) {
        LagMeter lag;
        ReceiveRecorder sink;
        ReceivePath path{lag, sink};
        // The server then accepts one command of the set-up and answers two as unknown. It is
        // after this start that the replies here are read without [on] and [off].
        path.setUpSent();
        const QByteArray huh = ReceivePath::UnknownCommandAnswer().toLatin1() + "\r\n";
        path.feed(QByteArray("Property set.\r\n" + huh + huh), true);
        // The lists of an earlier reply, which the request empties.
        path.feed("The players awake here are Old.\r\n", true);
        path.playerList().request(whoModeFor(whoMode), true);
        sink.clear();
        for (const QString& line : reply) {
            if (line == QuietSecond) {
                // Each line below is already followed by the end of its second, so this is a
                // further second in which nothing was received. Three of them in a row make the
                // quiet spell of the data rows.
                path.secondPassed(true);
                continue;
            }
            const QByteArray bytes = line.toLatin1() + "\r\n";
            if (byteByByte) {
                for (char byte : bytes) {
                    path.feed(QByteArrayView(&byte, 1), true);
                }
            } else {
                path.feed(bytes, true);
            }
            // Lets a second pass after each line, so a reply spread over several seconds must hold
            // together as long as something arrives in each.
            path.secondPassed(true);
        }
        QCOMPARE(sink.lists[PlayerList::Awake], awake);
        QCOMPARE(sink.lists[PlayerList::Puppet], puppets);
        QCOMPARE(sink.heading, heading);
        QCOMPARE(sink.shownLists, heading.isEmpty() ? 0 : 1);
        QCOMPARE(sink.shown, shown);
        QCOMPARE(sink.rooms, roomLines);
        QCOMPARE(path.playerList().WhoMode(), whoModeFor(endWhoMode));
        QCOMPARE(lag.PendingReplies(), 0);
        // Only the last status is compared, since these rows leave out the steps between. It must
        // be OnLine even where the request was given up, or the window would go on claiming to
        // fetch a list.
        QVERIFY(!sink.statuses.isEmpty() && sink.statuses.last() == OnLine);
    }
}

QTEST_GUILESS_MAIN(TestPlayerListReader)
#include "tst_player_list_reader.moc"
