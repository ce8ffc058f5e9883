/*
 * Runs the receive loop on a real receive path and checks when it reads, what it marks as logged
 * and when it tells the status. Chunks queued in a scripted line are pulled by the loop, cut into
 * lines by the path and handed back to the fixture, which is the path's sink and also supplies the
 * loop's callbacks. Each test queues chunks, calls the loop itself and then compares the recorded
 * lines, statuses and counts.
 */
#include <QTest>
#include <deque>

#include "serial/line.h"
#include "session/lag_meter.h"
#include "session/receive_loop.h"
#include "session/receive_path.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

// A line that gives one scripted chunk per read, each the server's text or the modem's echo.
class ScriptedLine final : public Line {
public:
    struct Chunk {
        QByteArray bytes;
        bool echo = false;
    };
    // Tests push at the back and readAll takes from the front, so whatever is still here is text
    // the loop has not read yet.
    std::deque<Chunk> waiting;

    bool open(const QString&, const LineSettings&, QString*) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    void write(QByteArrayView) override {}
    // The echo flag is set together with the bytes, so readWasEcho speaks of the chunk just
    // returned. An empty queue gives no bytes and clears the flag; otherwise an echo would still
    // be reported by a read that brought nothing.
    QByteArray readAll() override {
        if (waiting.empty()) {
            lastWasEcho_ = false;
            return {};
        }
        const Chunk chunk = waiting.front();
        waiting.pop_front();
        lastWasEcho_ = chunk.echo;
        return chunk.bytes;
    }
    void setReadBufferSize(qint64) override {}
    bool hasCarrier() const override { return true; }
    bool reachesServer() override { return true; }
    bool readWasEcho() const override { return lastWasEcho_; }
    bool serverEchoes() const override { return false; }
    qint64 bytesToWrite() const override { return 0; }
    bool canMarkRoundTrip() const override { return false; }
    bool markRoundTrip() override { return false; }

private:
    bool lastWasEcho_ = false;
};

struct Shown {
    QString text;
    bool logged;
};

// The receive loop on a real receive path, with what it shows, tells and asks recorded. Each
// shown line sets the status "after <line>", as a player list's lines do.
struct Fixture : ReceiveSink {
    // The order of these members matters: path keeps references to lag and to this sink, and loop
    // is built on path, so each must be declared after what it uses.
    ScriptedLine line;
    LagMeter lag;
    ReceivePath path{lag, *this};
    QList<Shown> shown;
    QStringList statuses;
    int heard = 0;
    int finished = 0;
    ReceiveLoop loop{path,
                     {.sessionReady = [] { return false; },
                      .heard = [this] { ++heard; },
                      .finished = [this] { ++finished; },
                      .showStatus = [this](const QString& text) { statuses.append(text); }}};

    Fixture() { loop.useLine(line); }

    void showLine(const QString& text, bool lineEnd, const StyleRuns&) override {
        if (lineEnd) {
            // logged() is asked while the line is being shown, because its answer goes with the
            // chunk being read. Asked after the call, it could not tell the echo from the server's
            // text when several chunks were read in one go.
            shown.append({text, loop.logged()});
            loop.holdStatus(u"after "_s + text);
        }
    }
    void answerReceived(int) override {}
    void roomLineRead(qint64, const QString&) override {}
    void repliesUnmarked() override {}
    void setStatusText(const QString&) override {}
    void playerListsRead(const PlayerLists&) override {}

    QStringList shownTexts() const {
        QStringList texts;
        for (const Shown& row : shown) {
            texts.append(row.text);
        }
        return texts;
    }
};

}  // namespace

class TestReceiveLoop : public QObject {
    Q_OBJECT
private slots:
    void pauseLeavesTheTextInTheLine() {
        Fixture f;
        f.line.waiting.push_back({"held\r\n"});
        f.loop.setPaused(true);
        // False means nothing was read: the chunk stays queued and finished is not told. Once the
        // pause is lifted the next call reads that same chunk.
        QVERIFY(!f.loop.receive());
        QVERIFY(f.shown.isEmpty());
        QCOMPARE(f.line.waiting.size(), std::size_t{1});
        QCOMPARE(f.finished, 0);

        f.loop.setPaused(false);
        QVERIFY(f.loop.receive());
        QCOMPARE(f.shownTexts(), QStringList{u"held"_s});
        QCOMPARE(f.finished, 1);
    }

    void modemEchoIsShownButNotLogged_data() {
        QTest::addColumn<bool>("echo");
        QTest::newRow("the server's text") << false;
        QTest::newRow("the modem's echo") << true;
    }
    void modemEchoIsShownButNotLogged() {
        QFETCH(bool, echo);
        Fixture f;
        f.line.waiting.push_back({"ATZ\r\n", echo});
        f.loop.receive();
        QCOMPARE(f.shownTexts(), QStringList{u"ATZ"_s});
        QCOMPARE(f.shown.front().logged, !echo);
        QCOMPARE(f.heard, echo ? 0 : 1);
        // What is read after the echo is logged again.
        f.line.waiting.push_back({"next\r\n"});
        f.loop.receive();
        QVERIFY(f.shown.back().logged);
    }

    void readAllReadsWhatWaitsEvenWhilePaused() {
        Fixture f;
        f.line.waiting.push_back({"one\r\n"});
        f.line.waiting.push_back({"AT\r\n", true});
        f.line.waiting.push_back({"two\r\n"});
        f.loop.setPaused(true);
        f.loop.readAll();
        QCOMPARE(f.shownTexts(), (QStringList{u"one"_s, u"AT"_s, u"two"_s}));
        QCOMPARE(f.shown.at(1).logged, false);
        QVERIFY(f.line.waiting.empty());
        // Two of the three chunks are the server's, so heard is 2; finished is 1 because it is
        // told once for the whole run of reads.
        QCOMPARE(f.heard, 2);
        QCOMPARE(f.finished, 1);
    }

    void statusSetWhileReadingIsToldOnceTheEventIsDone() {
        Fixture f;
        f.line.waiting.push_back({"a\r\nb\r\nc\r\n"});
        f.loop.receive();
        // The three lines hold "after a", "after b" and "after c" in turn; each replaces the one
        // before, and only the last is told.
        QCOMPARE(f.statuses, QStringList{u"after c"_s});
        // Nothing new was set: nothing more is told.
        f.loop.receive();
        f.loop.tellStatus();
        QCOMPARE(f.statuses, QStringList{u"after c"_s});
    }
};

QTEST_GUILESS_MAIN(TestReceiveLoop)
#include "tst_receive_loop.moc"
