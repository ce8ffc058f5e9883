#include <QTest>
#include <array>

#include "session/receive_path.h"

using namespace tavolin;

namespace {

// Records what the receive path and the reply reading hand on; the lists keep the names in
// the order they were added.
class RecordingSink : public ReceiveSink {
public:
    void showLine(const QString& text, bool lineEnd) override {
        shown += text;
        if (lineEnd) {
            shown += QStringLiteral("\r\n");
        }
    }
    void answerReceived(int) override {}
    void roomChanged() override { ++roomLines; }

    void clearPlayerLists() override {
        for (QStringList& list : lists) {
            list.clear();
        }
        ++clears;
    }
    void addPlayer(PlayerList list, const QString& name) override {
        lists[static_cast<std::size_t>(list)] << name;
    }
    int playerCount(PlayerList list) override {
        return static_cast<int>(lists[static_cast<std::size_t>(list)].size());
    }
    void setPlayerHeading(const QString& text) override { heading = text; }
    void showPlayerList() override { ++shows; }
    QString statusText() const override { return status; }
    void setStatusText(const QString& text) override {
        status = text;
        statuses << text;
    }

    QString shown;
    int roomLines = 0;
    std::array<QStringList, 4> lists;
    int clears = 0;
    QString heading;
    int shows = 0;
    QString status = QStringLiteral("Status: *Getting Player Info*");
    QStringList statuses;
};

struct Run {
    explicit Run(int whoMode, int pending, const QString& roomName) {
        state.WhoMode = whoMode;
        state.PendingReplies = pending;
        state.LagSeconds = 7;
        state.RoomName = roomName;
    }
    SharedState state = initialSharedState();
    RecordingSink sink;
    ReceivePath path{state, sink};
};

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

const QString Getting = QStringLiteral("Status: *Getting Player Info*");
const QString Blank = QStringLiteral("Status: ");
const QString OnLine = QStringLiteral("Status: On Line");

}  // namespace

class TestPlayerListReader : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void roomListNames_data();
    void roomListNames();
    void hundredThousandLineTable();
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
    QTest::newRow("room list of four lines")
        << -1 << 1 << QString()
        << texts({"[on]", "You are the only one awake here.",
                  "The sleepers here are Ann, Bob, and Cy.", "[off]"})
        << none << none << texts({"Ann", "Bob", "Cy"}) << none
        << QStringLiteral("The players here are:") << QStringList{Blank, Getting, OnLine}
        << QString() << 0 << 0 << 0 << 0;
    QTest::newRow("room list in a known room")
        << -1 << 1 << QStringLiteral("Town Square")
        << texts({"[on]", "The players awake here are Ann, Bob, and Cy.", "[off]"})
        << texts({"Ann", "Bob", "Cy"}) << none << none << none
        << QStringLiteral("The Players in Town Square are:") << QStringList{Blank, OnLine}
        << QString() << 0 << 0 << 0 << 0;
    QTest::newRow("every sentence")
        << -1 << 1 << QString()
        << texts({"[on]", "Also Dan is idle here.", "Also Eve is asleep here.",
                  "The only puppet here is Bob.", "The idlers here are Fay [3m], and Gus [12m].",
                  "The puppets here are Hal, and Ivy.", "[off]"})
        << none << texts({"Dan", "Fay [3m]", "Gus [12m]"}) << texts({"Eve"})
        << texts({"Bob", "Hal", "Ivy"}) << QStringLiteral("The players here are:")
        << QStringList{Blank, Getting, Blank, Getting, Blank, OnLine} << QString() << 0 << 0 << 0
        << 0;
    QTest::newRow("other lines stay visible and are counted")
        << -1 << 1 << QString()
        << texts({"[on]", "Somebody says hi.", "", "There are no sleepers here.",
                  "[vyrt] #99 Cellar", "The players awake here are Ann, and Bob.", "[off]"})
        << texts({"Ann", "Bob"}) << none << none << none << QStringLiteral("The players here are:")
        << QStringList{Blank, OnLine}
        << QStringLiteral("Somebody says hi.\r\n\r\n[vyrt] #99 Cellar\r\n") << 0 << 0 << 2 << 0;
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
    QTest::newRow("a typed who owes no reply and takes none below zero")
        << -1 << 0 << QString()
        << texts({"[on]", "The players awake here are Ann, and Bob.", "[off]"})
        << texts({"Ann", "Bob"}) << none << none << none << QStringLiteral("The players here are:")
        << QStringList{Blank, OnLine} << QString() << 0 << 0 << 0 << 0;
    QTest::newRow("a reply that never ends gives up at its sixth stray line")
        << -1 << 2 << QString()
        << texts({"[on]", "one", "two", "The sleepers here are Ann, and Bob.", "three", "four",
                  "five", "six", "[on]", "[vyrt] #5 Hall"})
        << none << none << texts({"Ann", "Bob"}) << none << QString() << QStringList{Blank, OnLine}
        << QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n") << 0 << 0 << 5 << 1;
    QTest::newRow("full list") << 2 << 1 << QStringLiteral("Town Square")
                               << texts({"[on]", "Player Name      On For Idle", "Ann 1:02 3m",
                                         "Bob 0:10 1s", "2 players are connected.", "[off]"})
                               << texts({"Ann", "Bob"}) << none << none << none
                               << QStringLiteral("2 Active Player(s)")
                               << QStringList{Blank, Blank, Blank, QStringLiteral("Status: *"),
                                              OnLine}
                               << QString() << 0 << 0 << 2 << 0;
    QTest::newRow("a table line starting with who starts the reply again")
        << 2 << 1 << QString()
        << texts({"[on]", "Player Name      On For Idle", "Ann 1:02 3m", "Bob 0:10 1s",
                  "Whoopi 0:01 1s", "Cy 0:05 2s", "Dee 0:07 9s", "3 players are connected.",
                  "[off]"})
        << texts({"Dee"}) << none << none << none << QStringLiteral("1 Active Player(s)")
        << QStringList{Blank, Blank, Blank, Blank, Blank, Blank, OnLine} << QString() << 0 << 0 << 2
        << 0;
    QTest::newRow("a table without players gives up at its sixth such line")
        << 2 << 1 << QString()
        << texts({"[on]", "-----", "-----", "-----", "-----", "-----", "-----", "after", "[off]"})
        << none << none << none << none << QString()
        << QStringList{Blank, Blank, Blank, Blank, Blank, Blank, OnLine}
        << QStringLiteral("-----\r\n-----\r\n-----\r\nafter\r\n") << 0 << 0 << 5 << 0;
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
    for (bool byteByByte : {false, true}) {
        Run run(whoMode, pending, roomName);
        if (byteByByte) {
            for (char byte : bytes) {
                run.path.feed(QByteArrayView(&byte, 1), true);
            }
        } else {
            run.path.feed(bytes, true);
        }
        const RecordingSink& sink = run.sink;
        QCOMPARE(sink.lists[0], awake);
        QCOMPARE(sink.lists[1], idle);
        QCOMPARE(sink.lists[2], asleep);
        QCOMPARE(sink.lists[3], puppets);
        QCOMPARE(sink.heading, heading);
        QCOMPARE(sink.shows, heading.isEmpty() ? 0 : 1);
        QCOMPARE(sink.statuses, statuses);
        QCOMPARE(sink.shown, shown);
        QCOMPARE(run.state.WhoMode, endWhoMode);
        QCOMPARE(run.state.PendingReplies, endPending);
        QCOMPARE(run.state.LagSeconds, 0);
        QCOMPARE(run.state.WhoLineCount, endWhoLineCount);
        QCOMPARE(sink.roomLines, roomLines);
        if (roomLines == 0) {
            // A room line read as part of the reply leaves the room as it was.
            QCOMPARE(run.state.RoomName, roomName);
            QCOMPARE(run.state.RoomRef, 0);
        }
    }
}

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
            QString listed = names.first(count - 1).join(QStringLiteral(", "));
            if (count > 1) {
                listed += QStringLiteral(", and ");
            }
            listed += names.last();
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
    row("The only puppet here is.", PlayerList::Puppet, {});
    row("The idlers here are Fay [3m].", PlayerList::Idle, texts({"Fay [3m]"}));
    row("The idlers here are Fay [3m], and Gus [12m].", PlayerList::Idle,
        texts({"Fay [3m]", "Gus [12m]"}));
    // A full stop inside a name stays; only the sentence's own is dropped.
    row("The sleepers here are J.R., and Ann..", PlayerList::Asleep, texts({"J.R.", "Ann."}));
    row("The players awake here are Dr.Who.", PlayerList::Awake, texts({"Dr.Who"}));
    // One name before the sentence, as ever: the word after the first five characters.
    row("Also Dan is idle here.", PlayerList::Idle, texts({"Dan"}));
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
    for (int other = 0; other < static_cast<int>(run.sink.lists.size()); ++other) {
        QCOMPARE(run.sink.lists[static_cast<std::size_t>(other)],
                 other == list ? names : QStringList());
    }
    QCOMPARE(run.sink.shown, QString());
    QCOMPARE(run.sink.shows, 1);
}

void TestPlayerListReader::hundredThousandLineTable() {
    constexpr int Players = 100'000;
    QByteArray bytes = "[on]\r\nPlayer Name      On For Idle\r\n";
    for (int i = 0; i < Players; ++i) {
        bytes += "Player" + QByteArray::number(i) + " 0:01 1s\r\n";
    }
    bytes += "100000 players are connected.\r\n[off]\r\n";
    Run run(2, 1, QString());
    run.path.feed(bytes, true);
    QCOMPARE(run.sink.lists[0].size(), Players);
    QCOMPARE(run.sink.lists[0].last(), QStringLiteral("Player99999"));
    QCOMPARE(run.sink.heading, QStringLiteral("100000 Active Player(s)"));
    QCOMPARE(run.sink.shown, QString());
    QCOMPARE(run.state.WhoMode, 0);
}

QTEST_GUILESS_MAIN(TestPlayerListReader)
#include "tst_player_list_reader.moc"
