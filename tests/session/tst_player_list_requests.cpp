/*
 * Checks which typed lines count as requests for a player list, what a button request sends, and
 * when the list stops being awaited. Requests joins a real PlayerListRequests and PlayerListReader
 * to a sender that records lines instead of transmitting them, so a test acts on the requests and
 * then looks at the recorded line and at the reader's WhoMode().
 */
#include <QTest>

#include "serial/line_sender.h"
#include "session/player_list_requests.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<tavolin::WhoMode>)

namespace {

// Takes the lines sent with their options; they reach the server while `reaches` says so.
struct Sender : LineSender {
    bool send(const QString& text, const SendOptions& options) override {
        sent << text;
        last = options;
        return reaches;
    }
    QStringList sent;
    SendOptions last;
    bool reaches = true;
};

struct NoSink : PlayerListSink {
    void setStatusText(const QString&) override {}
    void playerListsRead(const PlayerLists&) override {}
};

// Members are built in the order written and the later ones are initialised from the earlier ones,
// so the sender and the sink have to stay first.
struct Requests {
    Sender sender;
    NoSink sink;
    PlayerListReader reader{sink};
    PlayerListRequests requests{sender, reader};
};

}  // namespace

class TestPlayerListRequests : public QObject {
    Q_OBJECT
private slots:
    void typedRequests_data();
    void typedRequests();
    void buttonsAskOwingAnAnswer_data();
    void buttonsAskOwingAnAnswer();
    void noListIsOwedAfterTheCall();
};

void TestPlayerListRequests::typedRequests_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<WhoMode>>("mode");
    QTest::newRow("who") << u"who"_s << std::optional(WhoMode::RoomList);
    QTest::newRow("WHO") << u"WHO"_s << std::optional(WhoMode::FullList);
    // The match is exact. Case picks between the two lists, and one more character, even a
    // trailing space, makes the line an ordinary one, shown by an empty optional.
    QTest::newRow("another case") << u"Who"_s << std::optional<WhoMode>();
    QTest::newRow("a space more") << u"who "_s << std::optional<WhoMode>();
    QTest::newRow("with a name") << u"WHO Ann"_s << std::optional<WhoMode>();
    QTest::newRow("empty") << QString() << std::optional<WhoMode>();
}

void TestPlayerListRequests::typedRequests() {
    QFETCH(QString, line);
    QFETCH(std::optional<WhoMode>, mode);
    QCOMPARE(PlayerListRequests::typedRequest(line), mode);
}

void TestPlayerListRequests::buttonsAskOwingAnAnswer_data() {
    QTest::addColumn<WhoMode>("mode");
    QTest::addColumn<QString>("command");
    QTest::newRow("the room's") << WhoMode::RoomList << u"who"_s;
    QTest::newRow("everyone's") << WhoMode::FullList << u"WHO"_s;
}

void TestPlayerListRequests::buttonsAskOwingAnAnswer() {
    QFETCH(WhoMode, mode);
    QFETCH(QString, command);
    Requests r;
    QVERIFY(r.requests.ask(mode));
    QCOMPARE(r.sender.sent, QStringList{command});
    QVERIFY(r.sender.last.countsAsReply);
    QCOMPARE(r.sender.last.echo, SendOptions::Echo::Shown);
    QVERIFY(!r.sender.last.recorded);
    QCOMPARE(r.reader.WhoMode(), mode);

    // A request that went to the modem's commands asks for no list.
    Requests modem;
    // With a sender that reports false, ask() has to pass the failure on and leave the reader in
    // None; otherwise the reader would go on expecting a list nobody was asked for.
    modem.sender.reaches = false;
    QVERIFY(!modem.requests.ask(mode));
    QCOMPARE(modem.reader.WhoMode(), WhoMode::None);
}

void TestPlayerListRequests::noListIsOwedAfterTheCall() {
    Requests r;
    r.requests.typedSent(WhoMode::FullList);
    QCOMPARE(r.reader.WhoMode(), WhoMode::FullList);
    QVERIFY(r.sender.sent.isEmpty());  // the player's own line went out already
    r.requests.cancel();
    QCOMPARE(r.reader.WhoMode(), WhoMode::None);
    // The sender's `reaches` is true by default, so this request leaves a list awaited, which
    // lineLost() then has to drop just as cancel() did above.
    r.requests.ask(WhoMode::RoomList);
    r.requests.lineLost();
    QCOMPARE(r.reader.WhoMode(), WhoMode::None);
}

QTEST_GUILESS_MAIN(TestPlayerListRequests)
#include "tst_player_list_requests.moc"
