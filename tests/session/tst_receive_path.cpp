#include <QRandomGenerator>
#include <QTest>

#include "receive_recorder.h"
#include "session/receive_path.h"

using namespace tavolin;
using tavolin::testing::ReceiveRecorder;

namespace {

struct Run {
    LagMeter lag;
    ReceiveRecorder sink;
    ReceivePath path{lag, sink};
};

enum class Chunking { Whole, ByteByByte };

void feedAll(Run& run, const QList<QByteArray>& pieces, bool ready, Chunking chunking) {
    for (const QByteArray& piece : pieces) {
        if (chunking == Chunking::Whole) {
            run.path.feed(piece, ready);
        } else {
            for (char byte : piece) {
                run.path.feed(QByteArrayView(&byte, 1), ready);
            }
        }
    }
}

QByteArray repeated(char c, qsizetype n) {
    return QByteArray(n, c);
}

}  // namespace

class TestReceivePath : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void lagAndReplies();
    void playerListRequestTakesTaggedLines();
    void randomStreamsDoNotDependOnChunking_data();
    void randomStreamsDoNotDependOnChunking();
};

void TestReceivePath::lines_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");  // received-data events
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("shown");  // all text shown, line ends as CR LF
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QByteArray>("lineBuffer");  // left for the next event

    const QStringList noEvents;
    QTest::newRow("prompt before Initialize shows at once")
        << QList<QByteArray>{"login: "} << false << QStringLiteral("login: ") << noEvents
        << QByteArray();
    QTest::newRow("rest of the prompt's line follows on the same row")
        << QList<QByteArray>{"login: ", "bob\r\n"} << false << QStringLiteral("login: bob\r\n")
        << noEvents << QByteArray();
    QTest::newRow("after Initialize a prompt waits for its carriage return")
        << QList<QByteArray>{"login: "} << true << QString() << noEvents << QByteArray("login: ");
    QTest::newRow("line in three pieces is shown once, whole")
        << QList<QByteArray>{"Hel", "lo wo", "rld\r\n"} << true << QStringLiteral("Hello world\r\n")
        << noEvents << QByteArray();
    QTest::newRow("tab becomes eight spaces")
        << QList<QByteArray>{"a\tb\r"} << true << QStringLiteral("a        b\r\n") << noEvents
        << QByteArray();
    QTest::newRow("escape character is dropped")
        << QList<QByteArray>{"\x1b[1mBold\r"} << true << QStringLiteral("[1mBold\r\n") << noEvents
        << QByteArray();
    QTest::newRow("high bytes, bell, backspace and delete are dropped")
        << QList<QByteArray>{"caf\xe9\x80\xff\x07\x08\x7f!\r"} << true << QStringLiteral("caf!\r\n")
        << noEvents << QByteArray();
    QTest::newRow("line feed alone never ends a line")
        << QList<QByteArray>{"one\ntwo\r"} << true << QStringLiteral("onetwo\r\n") << noEvents
        << QByteArray();
    QTest::newRow("markers are hidden once the session is ready")
        << QList<QByteArray>{"[on]\r\ntext\r\n[off]\r\n"} << true << QStringLiteral("text\r\n")
        << QStringList{QStringLiteral("answer lag=0")} << QByteArray();
    QTest::newRow("a marker needs only its first characters")
        << QList<QByteArray>{"[on]xyz\r[off] 12\r"} << true << QString()
        << QStringList{QStringLiteral("answer lag=0")} << QByteArray();
    QTest::newRow("markers before Initialize are ordinary text")
        << QList<QByteArray>{"[on]\r\n[vyrt] #1 Hall\r\n"} << false
        << QStringLiteral("[on]\r\n[vyrt] #1 Hall\r\n") << noEvents << QByteArray();
    QTest::newRow("room line") << QList<QByteArray>{"[vyrt] #1234 Town Square\r\n"} << true
                               << QString()
                               << QStringList{QStringLiteral("room 1234 'Town Square'")}
                               << QByteArray();
    QTest::newRow("room line without a space after the number")
        << QList<QByteArray>{"[vyrt] #4321\r"} << true << QString()
        << QStringList{QStringLiteral("room 4321 ''")} << QByteArray();
    QTest::newRow("room line with nothing after the tag")
        << QList<QByteArray>{"[vyrt]\r"} << true << QString()
        << QStringList{QStringLiteral("room 0 ''")} << QByteArray();
    QTest::newRow("room line whose number is not a number")
        << QList<QByteArray>{"[vyrt] #here The Void\r"} << true << QString()
        << QStringList{QStringLiteral("room 0 'The Void'")} << QByteArray();
    QTest::newRow("a line without carriage return is cut at the bound")
        << QList<QByteArray>{repeated('x', 40000)} << true
        << QString(ReceivePath::MaxLineLength, QLatin1Char('x')) + QStringLiteral("\r\n")
        << noEvents << repeated('x', 40000 - ReceivePath::MaxLineLength);
    QTest::newRow("before Initialize the open row is cut at the bound too")
        << QList<QByteArray>{repeated('x', 40000)} << false
        << QString(ReceivePath::MaxLineLength, QLatin1Char('x')) + QStringLiteral("\r\n") +
               QString(40000 - ReceivePath::MaxLineLength, QLatin1Char('x'))
        << noEvents << QByteArray();
}

void TestReceivePath::lines() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, ready);
    QFETCH(QString, shown);
    QFETCH(QStringList, events);
    QFETCH(QByteArray, lineBuffer);

    for (Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        Run run;
        feedAll(run, pieces, ready, chunking);
        QCOMPARE(run.sink.shown, shown);
        QCOMPARE(run.sink.events, events);
        QCOMPARE(run.path.LineBuffer(), lineBuffer);
    }
}

void TestReceivePath::lagAndReplies() {
    Run run;
    run.lag.replyOwed();
    run.lag.replyOwed();
    for (int second = 0; second < 12; ++second) {
        run.lag.tick();
    }
    run.path.feed("[on]\r", true);
    QCOMPARE(run.sink.events, QStringList{QStringLiteral("answer lag=12")});
    QCOMPARE(run.lag.PendingReplies(), 1);
    QCOMPARE(run.lag.LagSeconds(), 0);

    // An answer nobody waits for never takes the count below zero.
    run.path.feed("[on]\r[on]\r", true);
    QCOMPARE(run.lag.PendingReplies(), 0);
    QCOMPARE(run.sink.events.size(), 3);
}

void TestReceivePath::playerListRequestTakesTaggedLines() {
    Run run;
    run.path.feed("[vyrt] #7 Hall\r", true);
    run.sink.clear();
    run.lag.replyOwed();
    run.path.playerList().request(WhoMode::RoomList, true);
    run.path.feed("[vyrt] #99 Cellar\r[on]\rThe sleepers here are Ann, and Bob.\r[off]\r", true);
    // The room line is an ordinary line of the reply; the markers frame the reply.
    QCOMPARE(run.sink.events,
             (QStringList{QStringLiteral("status 'Status: '"),
                          QStringLiteral("status 'Status: On Line'"),
                          QStringLiteral("lists awake=[] idle=[] asleep=[Ann, Bob] puppets=[] "
                                         "heading 'The Players in Hall are:'")}));
    QCOMPARE(run.path.RoomName(), QStringLiteral("Hall"));
    QCOMPARE(run.path.RoomRef(), 7);
    QCOMPARE(run.lag.PendingReplies(), 0);
    QCOMPARE(run.sink.shown, QStringLiteral("[vyrt] #99 Cellar\r\n"));

    // With the request answered, markers and room lines are read as such again.
    run.path.feed("[vyrt] #8 Attic\r", true);
    QCOMPARE(run.path.RoomRef(), 8);
}

void TestReceivePath::randomStreamsDoNotDependOnChunking_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("ready");
    for (quint32 seed : {1u, 2u, 3u, 4u}) {
        QTest::addRow("seed %u before Initialize", seed) << seed << false;
        QTest::addRow("seed %u after Initialize", seed) << seed << true;
    }
}

void TestReceivePath::randomStreamsDoNotDependOnChunking() {
    QFETCH(quint32, seed);
    QFETCH(bool, ready);
    QRandomGenerator random(seed);
    const QList<QByteArray> tags = {"[on]", "[off]", "[vyrt] #12 Room ", "\r\n", "\t"};
    QByteArray stream;
    while (stream.size() < 200'000) {
        if (random.bounded(8) == 0) {
            stream += tags[random.bounded(tags.size())];
        } else if (random.bounded(500) == 0) {
            stream += repeated('y', random.bounded(50'000));
        } else {
            stream += char(random.bounded(256));
        }
    }

    Run whole;
    whole.path.feed(stream, ready);
    Run pieces;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype length = std::min<qsizetype>(1 + random.bounded(300), stream.size() - at);
        pieces.path.feed(QByteArrayView(stream.constData() + at, length), ready);
        at += length;
    }
    QCOMPARE(pieces.sink.shown, whole.sink.shown);
    QCOMPARE(pieces.sink.events, whole.sink.events);
    QCOMPARE(pieces.path.LineBuffer(), whole.path.LineBuffer());
    QVERIFY(whole.path.LineBuffer().size() < ReceivePath::MaxLineLength);
}

QTEST_GUILESS_MAIN(TestReceivePath)
#include "tst_receive_path.moc"
