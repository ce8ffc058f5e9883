/*
 * Checks how the lines a server sends are sorted into text to show and tagged lines that are kept
 * from the player. A TagReader is fed line by line; its return value says whether a line is shown,
 * and a recorder keeps the events it reports. The later tests also pass seconds by hand, each told
 * whether anything was received in it, because some answers have no end marker and end in silence.
 * What the reader learned from earlier lines, such as the room or that replies come unmarked,
 * changes how later ones are taken, so the order of the calls matters.
 */
#include <QTest>

#include "receive_recorder.h"
#include "session/tag_reader.h"

using namespace tavolin;
using tavolin::testing::ReceiveRecorder;

namespace {

struct Reader {
    LagMeter lag;
    ReceiveRecorder sink;
    // Built from the two members above it, which must stay declared first: members are constructed
    // in that order and destroyed in reverse.
    TagReader reader{lag, sink};

    // Reads `lines` and gives those shown, each followed by a line end.
    QString read(const QStringList& lines) {
        QString shown;
        for (const QString& line : lines) {
            if (reader.readLine(line)) {
                shown += line + QStringLiteral("\r\n");
            }
        }
        return shown;
    }
};

}  // namespace

class TestTagReader : public QObject {
    Q_OBJECT
private slots:
    void tags_data();
    void tags();
    void setUpAnswersAndTheirQuietWindow();
    void unmarkedReplyEndsInAQuietSpell();
};

void TestTagReader::tags_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<qint64>("roomRef");
    QTest::addColumn<QString>("roomName");

    const QStringList none;
    QTest::newRow("a plain line") << QStringLiteral("Ann waves.") << true << none << qint64(0)
                                  << QString();
    QTest::newRow("an empty line") << QString() << true << none << qint64(0) << QString();
    // The tag itself starts the answer; no content is needed for the event.
    QTest::newRow("a reply begins")
        << QStringLiteral("[on]") << false << QStringList{QStringLiteral("answer lag=0")}
        << qint64(0) << QString();
    // An end without a beginning is still hidden, with whatever follows the tag, and reports
    // nothing.
    QTest::newRow("a reply ends") << QStringLiteral("[off] more") << false << none << qint64(0)
                                  << QString();
    QTest::newRow("a room line") << QStringLiteral("[vyrt] #1234 The Great Hall") << false
                                 << QStringList{QStringLiteral("room 1234 'The Great Hall'")}
                                 << qint64(1234) << QStringLiteral("The Great Hall");
    QTest::newRow("a room line without a name")
        << QStringLiteral("[vyrt] #56") << false << QStringList{QStringLiteral("room 56 ''")}
        << qint64(56) << QString();
    // Twenty digits would not fit a qint64, whose largest value has nineteen. The number is held
    // at eighteen nines, and the name after it is still read.
    QTest::newRow("a room number too long for its digits")
        << QStringLiteral("[vyrt] #12345678901234567890 Deep") << false
        << QStringList{QStringLiteral("room 999999999999999999 'Deep'")}
        << qint64(999'999'999'999'999'999) << QStringLiteral("Deep");
    QTest::newRow("a tag not at the start is text")
        << QStringLiteral(" [on]") << true << none << qint64(0) << QString();
    QTest::newRow("an unknown tag is text")
        << QStringLiteral("[ooc] Ann: hi") << true << none << qint64(0) << QString();
}

void TestTagReader::tags() {
    QFETCH(QString, line);
    QFETCH(bool, shown);
    QFETCH(QStringList, events);
    QFETCH(qint64, roomRef);
    QFETCH(QString, roomName);
    // A new reader for each row, so a room of 0 with an empty name means that the line set none.
    Reader run;
    QCOMPARE(run.reader.readLine(line), shown);
    QCOMPARE(run.sink.events, events);
    QCOMPARE(run.reader.RoomRef(), roomRef);
    QCOMPARE(run.reader.RoomName(), roomName);
}

// Seconds count without anything received, not the lines read: a second that received bytes
// that made no line keeps the window open.
void TestTagReader::setUpAnswersAndTheirQuietWindow() {
    const QString& huh = TagReader::UnknownCommandAnswer();
    Reader run;
    run.reader.setUpSent();
    QVERIFY(run.reader.awaitsSetUpAnswers());
    for (int second = 0; second < 2 * TagReader::SetUpQuietSeconds; ++second) {
        // Every other second receives something, so the silence never lasts two seconds in a row.
        // The window is still open after twice its length.
        run.reader.secondPassed(second % 2 == 0);
    }
    QVERIFY(run.reader.awaitsSetUpAnswers());
    // One set-up is owed two answers. The first and third lines are hidden as those, Ann's line
    // between them is shown, and the last is shown because nothing is owed any more.
    QCOMPARE(run.read({huh, QStringLiteral("Ann waves."), huh, huh}),
             QStringLiteral("Ann waves.\r\n") + huh + QStringLiteral("\r\n"));
    // Two refusals were taken, but the news is reported once.
    QCOMPARE(run.sink.events, QStringList{QStringLiteral("replies unmarked")});
    QVERIFY(!run.reader.awaitsSetUpAnswers());

    Reader quiet;
    quiet.reader.setUpSent();
    // Here the silence is unbroken, and exactly SetUpQuietSeconds of it closes the window.
    for (int second = 0; second < TagReader::SetUpQuietSeconds; ++second) {
        quiet.reader.secondPassed(false);
    }
    QVERIFY(!quiet.reader.awaitsSetUpAnswers());
    // With the window closed the same words are ordinary text, perhaps the answer to a mistyped
    // command.
    QCOMPARE(quiet.read({huh}), huh + QStringLiteral("\r\n"));
    QVERIFY(quiet.lag.measuring());
}

// On a server without markers a player-list reply ends in a quiet spell, which ends the answer
// owed for it.
void TestTagReader::unmarkedReplyEndsInAQuietSpell() {
    Reader run;
    // Gives the reader the room's name, which the heading at the end is made from.
    run.reader.readLine(QStringLiteral("[vyrt] #7 Hall"));
    run.reader.setUpSent();
    // A single refusal is enough to make the reader treat replies as unmarked.
    run.read({TagReader::UnknownCommandAnswer()});
    run.sink.clear();
    run.reader.playerList().request(WhoMode::RoomList, true);
    QCOMPARE(run.read({QStringLiteral("The players awake here are Ann.")}), QString());
    // A second with bytes in it does not count as quiet, so the list stays open.
    run.reader.secondPassed(true);
    QCOMPARE(run.reader.playerList().WhoMode(), WhoMode::RoomList);
    for (int second = 0; second < PlayerListReader::QuietSeconds; ++second) {
        run.reader.secondPassed(false);
    }
    // The silence alone ends the list; its names and heading are with the recorder by now.
    QCOMPARE(run.reader.playerList().WhoMode(), WhoMode::None);
    QCOMPARE(run.sink.lists.names[0], QStringList{QStringLiteral("Ann")});
    QCOMPARE(run.sink.heading, QStringLiteral("The Players in Hall are:"));
}

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestTagReader)
#include "tst_tag_reader.moc"
