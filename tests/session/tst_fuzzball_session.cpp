#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "box_stretches.h"
#include "local_server.h"
#include "modem_helpers.h"
#include "player_actions.h"
#include "players/player_list_window.h"
#include "session_fixture.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

// One session against Fuzzball, the server most MUCKs run: 7.x, which has no reply markers, and
// 6.15, the last that has them. Where a built Fuzzball is named by TAVOLIN_FUZZBALL7 or
// TAVOLIN_FUZZBALL6 (its source tree, built in place), the session is played against it; in
// every build it is played against a server that replays the bytes each version was seen to
// send for the same session.

namespace {

const QByteArray Iac = "\xff";
const QByteArray DoTimingMark = "\xff\xfd\x06";
const QByteArray WontTimingMark = "\xff\xfc\x06";

enum class Version { Seven, SixFifteen };

// Where the program dials, what it sent there, and another player on the same server.
class Muck : public QObject {
public:
    virtual QByteArray address() const = 0;
    // Every byte the program sent to the server so far, forgotten after.
    virtual QByteArray takeFromProgram() = 0;
    // The character Tester connects (elsewhere: the program is not told).
    virtual void otherPlayerConnects() = 0;
    // Tester pages the program's character with `text` (UTF-8).
    virtual void otherPlayerPages(const QByteArray& text) = 0;
};

// Answers the program as the server was seen to, line by line: what the program sends must be
// what the script expects, in order. Telnet timing marks are answered at once, on reading, as
// Fuzzball answers them.
class ReplayedMuck : public Muck {
public:
    struct Step {
        QByteArray line;
        QByteArray reply;
    };

    ReplayedMuck(QByteArray greeting, QList<Step> script, QByteArray paged)
        : greeting_(std::move(greeting)), script_(std::move(script)), paged_(std::move(paged)) {
        listener_.listen(QHostAddress::LocalHost);
        connect(&listener_, &QTcpServer::newConnection, this, [this] {
            client_ = listener_.nextPendingConnection();
            connect(client_, &QTcpSocket::readyRead, this, &ReplayedMuck::read);
            client_->write(greeting_);
        });
    }

    QByteArray address() const override {
        return "127.0.0.1:" + QByteArray::number(listener_.serverPort());
    }
    QByteArray takeFromProgram() override { return std::exchange(fromProgram_, {}); }
    void otherPlayerConnects() override {}
    void otherPlayerPages(const QByteArray& text) override {
        // Fuzzball keeps of what a player types only the bytes whose low seven bits print.
        QByteArray kept;
        for (const char byte : text) {
            if (const auto low = static_cast<unsigned char>(byte) & 0x7fU;
                low >= 0x20 && low < 0x7f) {
                kept += byte;
            }
        }
        client_->write(paged_.replace("%s", kept));
    }
    // The lines the program sent that the script did not expect.
    const QList<QByteArray>& unexpected() const { return unexpected_; }

private:
    void read() {
        const QByteArray bytes = client_->readAll();
        fromProgram_ += bytes;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == Iac[0] && i + 2 < bytes.size()) {
                if (bytes.mid(i, 3) == DoTimingMark) {
                    client_->write(WontTimingMark);
                }
                i += 2;
                continue;
            }
            pending_ += bytes[i];
            if (pending_.endsWith("\r\n")) {
                answer(pending_.chopped(2));
                pending_.clear();
            }
        }
    }

    void answer(const QByteArray& line) {
        if (script_.isEmpty() || script_.front().line != line) {
            unexpected_ << line;
            return;
        }
        const Step step = script_.takeFirst();
        client_->write(step.reply);
        if (step.line == "QUIT") {
            client_->disconnectFromHost();
        }
    }

    QTcpServer listener_;
    QTcpSocket* client_ = nullptr;
    QByteArray greeting_;
    QList<Step> script_;
    QByteArray paged_;
    QByteArray fromProgram_;
    QByteArray pending_;
    QList<QByteArray> unexpected_;
};

const QByteArray Dashes7 = QByteArray("- ").repeated(37) + '-';
const QByteArray Dashes6 = QByteArray("- ").repeated(38) + '-';
const QByteArray Description =
    "\x1b[1m\x1b[31mRed words\x1b[0m and \x1b[32mgreen\x1b[0m plain\x1b[0m";
const QByteArray RoomZero7 = "Room Zero(#0R)\r\nYou are in Room Zero. It's very dark here.\r\n";
const QByteArray RoomZero6 = "Room Zero(#0R)\r\nYou are in Room Zero.  It's very dark here.\r\n";
const QByteArray TownSquare = "Town Square(#3R)\r\n" + Description + "\r\n";
const QByteArray WhoTable =
    "Player Name           On For Idle   Doing...\r\n"
    "Tester                 00:00   1s   \r\n"
    "One                    00:00   0s   \r\n"
    "2 players are connected.  (Max was 2)\r\n";
const QByteArray AwakeHere = "The players awake here are One.\r\n";
const QByteArray Paged = "Tester pages from Room Zero: \"%s\"\r\n";

// The MCP offer and the line ends as Fuzzball sends them; the banner is a short one of our own.
const QByteArray Banner =
    "\r\n#$#mcp version: \"2.1\" to: \"2.1\"\r\n"
    "        Replayed MUCK\r\n \r\n"
    "To connect to your character use 'connect <playername> <password>'\r\n";

std::unique_ptr<ReplayedMuck> replayedSeven() {
    const QByteArray huh = "Huh?  (Type \"help\" for help.)\r\n";
    return std::make_unique<ReplayedMuck>(
        "\xff\xfd\x1f" + Banner,
        QList<ReplayedMuck::Step>{
            {"connect One potrzebie", Dashes7 + "\n" + RoomZero7 + "Contents:\r\nTester(#2PB)\r\n"},
            {"@set me=_arrive/vyrt:&[vyrt] {ref:here} {name:here}", "Property set.\r\n"},
            {"OUTPUTPREFIX [on]", huh},
            {"OUTPUTSUFFIX [off]", huh},
            {"look", RoomZero7 + "Contents:\r\nTester(#2PB)\r\n"},
            {"@tel me=#3", "You feel a wrenching sensation...\r\n" + TownSquare +
                               "[vyrt] #3 Town Square\r\n"
                               "One(#1PWCM3) teleported to Town Square(#3R).\r\n"},
            {"look", TownSquare},
            {"WHO", WhoTable},
            {"look", TownSquare},
            {"who", AwakeHere},
            {"who", AwakeHere},
            {"page Tester=n\xc3\xa9", "Your message has been sent.\r\n"},
            {"@set me=_arrive/vyrt:", "Property removed.\r\n"},
            {"QUIT", "\r\nCome back later!\r\n\r\n"},
        },
        Paged);
}

QByteArray framed(const QByteArray& reply) {
    return "[on]\r\n" + reply + "[off]\r\n";
}

std::unique_ptr<ReplayedMuck> replayedSixFifteen() {
    return std::make_unique<ReplayedMuck>(
        Banner,
        QList<ReplayedMuck::Step>{
            {"connect One potrzebie",
             Dashes6 + "\r\n                    Currently running TinyMUCK 2.2fb6.00\r\n" +
                 Dashes6 + " \r\n" + RoomZero6 + "Contents:\r\nTester(#2PB)\r\n"},
            {"@set me=_arrive/vyrt:&[vyrt] {ref:here} {name:here}", "Property set.\r\n"},
            {"OUTPUTPREFIX [on]", ""},
            {"OUTPUTSUFFIX [off]", ""},
            {"look", framed(RoomZero6 + "Contents:\r\nTester(#2PB)\r\n")},
            {"@tel me=#3",
             framed("You feel a wrenching sensation...\r\n" + TownSquare + "Teleported.\r\n") +
                 "[vyrt] #3 Town Square\r\n"},
            {"look", framed(TownSquare)},
            {"WHO", framed(WhoTable)},
            {"look", framed(TownSquare)},
            {"who", framed(AwakeHere)},
            {"who", framed(AwakeHere)},
            {"page Tester=n\xc3\xa9", framed("Your message has been sent.\r\n")},
            {"@set me=_arrive/vyrt:", framed("Property removed.\r\n")},
            {"QUIT", "\r\nCome back later!\r\n\r\n"},
        },
        Paged);
}

// Writes `line` to `socket` and reads what comes back until nothing more comes for a moment.
QByteArray converse(QTcpSocket& socket, const QByteArray& line) {
    socket.write(line + "\r\n");
    socket.waitForBytesWritten(5000);
    QByteArray reply;
    while (socket.waitForReadyRead(300)) {
        reply += socket.readAll();
    }
    return reply;
}

// Whether something listens on `port` on every IPv4 address (0.0.0.0) rather than on loopback.
bool listensOnEveryAddress(quint16 port) {
    QFile table(u"/proc/net/tcp"_s);
    if (!table.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray wildcard =
        "00000000:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    return table.readAll().contains(QByteArray(' ' + wildcard + ' '));
}

// A Fuzzball built from its source tree, started on a copy of its minimal database on a free
// port of 127.0.0.1, with the world the session needs built first. What the program sends
// passes through a relay that keeps it.
class RealMuck : public Muck {
public:
    RealMuck(const QString& tree, Version version) : version_(version) {
        QVERIFY(game_.isValid());
        QVERIFY(copyTree(tree + u"/game"_s, game_.path()));
        const QString database = version == Version::Seven
                                     ? tree + u"/dbs/minimal/data/minimal.db"_s
                                     : tree + u"/game/data/minimal.db"_s;
        QFile::remove(game_.filePath(u"data/minimal.db"_s));
        QVERIFY(QFile::copy(database, game_.filePath(u"data/minimal.db"_s)));

        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port_ = probe.serverPort();
        probe.close();
        QStringList arguments{u"-gamedir"_s, game_.path()};
        if (version == Version::Seven) {
            arguments << u"-nodetach"_s << u"-bindv4"_s << u"127.0.0.1"_s << u"-bindv6"_s
                      << u"::1"_s;
        }
        arguments << u"data/minimal.db"_s << u"data/out.db"_s << QString::number(port_);
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.start(tree + u"/src/fbmuck"_s, arguments);
        QVERIFY2(server_.waitForStarted(), qPrintable(server_.errorString()));
        QVERIFY(runUntil([this] { return canConnect(); }, 20000));
        if (listensOnEveryAddress(port_)) {
            stop();
            QFAIL(
                "this Fuzzball listens on every address: patch its listening socket to "
                "loopback before testing with it");
        }
        buildWorld();

        relay_.listen(QHostAddress::LocalHost);
        connect(&relay_, &QTcpServer::newConnection, this, &RealMuck::relay);
        ready_ = true;
    }

    ~RealMuck() override { stop(); }

    bool ready() const { return ready_; }

    QByteArray address() const override {
        return "127.0.0.1:" + QByteArray::number(relay_.serverPort());
    }
    QByteArray takeFromProgram() override { return std::exchange(fromProgram_, {}); }

    void otherPlayerConnects() override {
        tester_.connectToHost(QHostAddress::LocalHost, port_);
        QVERIFY(tester_.waitForConnected(5000));
        converse(tester_, {});
        converse(tester_, "connect Tester testpw");
    }

    void otherPlayerPages(const QByteArray& text) override {
        converse(tester_, "page One=" + text);
    }

    // What Tester was told since the last time.
    QByteArray otherPlayerHeard() {
        QByteArray heard = tester_.readAll();
        while (tester_.waitForReadyRead(300)) {
            heard += tester_.readAll();
        }
        return heard;
    }

private:
    static bool copyTree(const QString& from, const QString& to) {
        QDir source(from);
        if (!source.exists() || !QDir().mkpath(to)) {
            return false;
        }
        const auto entries = source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            const QString target = to + u'/' + entry.fileName();
            if (entry.isDir() ? !copyTree(entry.filePath(), target)
                              : !QFile::copy(entry.filePath(), target)) {
                return false;
            }
        }
        return true;
    }

    bool canConnect() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port_);
        return socket.waitForConnected(200);
    }

    // One is the database's wizard: Tester, Town Square (#3) with a coloured description, and a
    // "who" there that answers as a room list does.
    void buildWorld() {
        QTcpSocket wizard;
        wizard.connectToHost(QHostAddress::LocalHost, port_);
        QVERIFY(wizard.waitForConnected(5000));
        converse(wizard, {});
        const QByteArray commands[] = {
            "connect One potrzebie",
            "@pcreate Tester=testpw",
            "@set me=COLOR",
            "@dig Town Square",
            "@desc #3={attr:bold,red,Red words} and {attr:green,green} plain",
            "@tel me=#3",
            "@action who=here",
            "@lock who=me&!me",
            "@fail who=The players awake here are {name:me}.",
            "@tel me=#0",
            "QUIT",
        };
        for (const QByteArray& command : commands) {
            converse(wizard, command);
        }
    }

    void relay() {
        QTcpSocket* program = relay_.nextPendingConnection();
        auto* server = new QTcpSocket(program);
        server->connectToHost(QHostAddress::LocalHost, port_);
        server->waitForConnected(5000);
        connect(program, &QTcpSocket::readyRead, this, [this, program, server] {
            const QByteArray bytes = program->readAll();
            fromProgram_ += bytes;
            server->write(bytes);
        });
        connect(server, &QTcpSocket::readyRead, program,
                [program, server] { program->write(server->readAll()); });
        connect(server, &QTcpSocket::disconnected, program, &QTcpSocket::disconnectFromHost);
        connect(program, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
    }

    void stop() {
        if (version_ == Version::SixFifteen) {
            // It leaves the process it started and runs on in the background.
            QFile pidFile(game_.filePath(u"netmuck.pid"_s));
            if (pidFile.open(QIODevice::ReadOnly)) {
                const qint64 pid = pidFile.readAll().trimmed().toLongLong();
                // It saves its database on the way out: its folder is removed once it is gone.
                if (pid > 0 && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0) {
                    runUntil([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; });
                }
            }
        }
        server_.terminate();
        server_.waitForFinished(5000);
    }

    Version version_;
    QTemporaryDir game_;
    QProcess server_;
    quint16 port_ = 0;
    QTcpServer relay_;
    QByteArray fromProgram_;
    QTcpSocket tester_;
    bool ready_ = false;
};

// Types `line` and Enter as a keyboard does, each key bringing its text (accents too).
void typeKeys(Form1& window, const QString& line) {
    for (const QChar key : line) {
        QTest::sendKeyEvent(QTest::Press, window.Text1, Qt::Key_unknown, key, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window.Text1, Qt::Key_unknown, key, Qt::NoModifier);
    }
    QTest::keyClick(window.Text1, Qt::Key_Return);
}

QStringList names(Form4& list, PlayerList which) {
    QStringList shown;
    const QAbstractItemModel* model = list.list(which)->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        shown << model->index(row, 0).data().toString();
    }
    return shown;
}

}  // namespace

class TestFuzzballSession : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void playsASession_data();
    void playsASession();
};

void TestFuzzballSession::playsASession_data() {
    QTest::addColumn<Version>("version");
    QTest::addColumn<bool>("real");
    QTest::newRow("Fuzzball 7, replayed") << Version::Seven << false;
    QTest::newRow("Fuzzball 6.15, replayed") << Version::SixFifteen << false;
    QTest::newRow("Fuzzball 7") << Version::Seven << true;
    QTest::newRow("Fuzzball 6.15") << Version::SixFifteen << true;
}

void TestFuzzballSession::playsASession() {
    QFETCH(Version, version);
    QFETCH(bool, real);
    const bool seven = version == Version::Seven;
    std::unique_ptr<Muck> muck;
    RealMuck* realMuck = nullptr;
    if (real) {
        const QByteArray tree = qgetenv(seven ? "TAVOLIN_FUZZBALL7" : "TAVOLIN_FUZZBALL6");
        if (tree.isEmpty()) {
            QSKIP(seven ? "no Fuzzball 7 here: set TAVOLIN_FUZZBALL7 to its source tree, built "
                          "in place"
                        : "no Fuzzball 6.15 here: set TAVOLIN_FUZZBALL6 to its source tree, built "
                          "in place with its listening socket on loopback");
        }
        auto started = std::make_unique<RealMuck>(QString::fromLocal8Bit(tree), version);
        if (!started->ready()) {
            return;
        }
        realMuck = started.get();
        muck = std::move(started);
    } else {
        muck = seven ? replayedSeven() : replayedSixFifteen();
    }

    WindowSession s("modem", phonebook("5551234", muck->address()));
    Form1& w = *s.window;
    s.pressOk();
    QTRY_VERIFY(s.shownText().endsWith(u"\nOK\n"_s));
    activate(&w);
    QTRY_COMPARE(QApplication::focusWidget(), w.Text1);

    // The offer of the MUD Client Protocol is not shown.
    typeKeys(w, u"ATDT 5551234"_s);
    QTRY_VERIFY(s.shownText().contains(u"To connect to your character use"_s));
    QVERIFY(!s.shownText().contains(u"#$#"_s));

    // The banner's line that ends in a lone LF stands on its own.
    typeKeys(w, u"connect One potrzebie"_s);
    const QString dashes = QString::fromLatin1(seven ? Dashes7 : Dashes6);
    QTRY_VERIFY(s.shownText().contains(u"\nTester(#2PB)\n"_s));
    QVERIFY(s.shownText().contains(dashes + u"\n"_s));
    QVERIFY(s.shownText().contains(u"\nRoom Zero(#0R)\n"_s));

    QTest::keyClick(w.Text1, Qt::Key_F3);
    QTRY_VERIFY(s.shownText().endsWith(u"\nProperty set.\n"_s));
    if (seven) {
        // Told once that replies are not marked; the set-up's answers are hidden.
        QTRY_COMPARE(w.Label6->text(), u"Status: Replies not marked"_s);
    }

    // Lag is measured by the reply markers, or without them by the telnet timing mark after
    // each command, which Fuzzball 7 answers at once.
    muck->takeFromProgram();
    typeKeys(w, u"look"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\nTester(#2PB)\n"_s));
    QVERIFY(!s.shownText().contains(u"Huh?"_s));
    QVERIFY(!s.shownText().contains(u"[on]"_s));
    QTRY_COMPARE(w.session().PendingReplies(), 0);
    QCOMPARE(w.Label7->text(), u" Current Lag:"_s);
    QCOMPARE(muck->takeFromProgram(),
             QByteArray("look\r\n") + (seven ? DoTimingMark : QByteArray()));
    if (!seven) {
        QCOMPARE(w.Label6->text(), u"Status: On Line"_s);
    }

    // The room line names the room; its description shows without escape sequences.
    typeKeys(w, u"@tel me=#3"_s);
    QTRY_VERIFY(w.windowTitle().endsWith(u" - Town Square"_s));
    typeKeys(w, u"look"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"Town Square(#3R)\nRed words and green plain\n"_s));
    QVERIFY(!s.shownText().contains(u"[vyrt]"_s));
    QVERIFY(!s.shownText().contains(u"\x1b"_s));
    const int lastRow = w.Text2->document()->blockCount() - 2;
    QCOMPARE(shownStretches(*w.Text2, lastRow),
             (QStringList{u"Red words=#b00000//bold"_s, u" and =/"_s, u"green=#006000/"_s,
                          u" plain=/"_s}));

    // WHO fills the list from the server's table; the "look" right after shows in full.
    muck->otherPlayerConnects();
    QTest::mouseClick(w.Command13[5], Qt::LeftButton);
    typeKeys(w, u"look"_s);
    const QString room = u"Town Square(#3R)\nRed words and green plain\n"_s;
    QTRY_VERIFY(s.shownText().endsWith(room + room));
    Form4* list = w.playerListWindow();
    QTRY_VERIFY(list && list->isVisible());
    QTRY_COMPARE(names(*list, PlayerList::Awake), QStringList({u"One"_s, u"Tester"_s}));

    // A room list replaces the list each time, never adds to it.
    for (int i = 0; i < 2; ++i) {
        activate(&w);
        QTest::mouseClick(w.Command13[0], Qt::LeftButton);
        QTRY_COMPARE(names(*list, PlayerList::Awake), QStringList{u"One"_s});
    }

    // Another player's accents show, also beside a character the server broke (it drops the
    // snowman's last two bytes); once the server has shown UTF-8, typed text goes out in it.
    muck->otherPlayerPages("Caf\xc3\xa9 na\xc3\xafve \xe2\x98\x83");
    QTRY_VERIFY(s.shownText().endsWith(u"Tester pages from Room Zero: \"Café naïve â\"\n"_s));
    muck->takeFromProgram();
    activate(&w);
    QTRY_COMPARE(QApplication::focusWidget(), w.Text1);
    typeKeys(w, u"page Tester=né"_s);
    QTRY_VERIFY(s.shownText().endsWith(u"\nYour message has been sent.\n"_s));
    QVERIFY(muck->takeFromProgram().startsWith("page Tester=n\xc3\xa9\r\n"));
    if (realMuck) {
        QVERIFY(realMuck->otherPlayerHeard().contains("One pages from Town Square: \"n\xc3\xa9\""));
    }

    QTest::mouseClick(w.Command13[8], Qt::LeftButton);
    QTRY_VERIFY(s.shownText().endsWith(u"\nCome back later!\n\n\nNO CARRIER\n"_s));
    QVERIFY(muck->takeFromProgram().contains("@set me=_arrive/vyrt:\r\nQUIT\r\n"));
    if (!real) {
        QCOMPARE(static_cast<ReplayedMuck&>(*muck).unexpected(), QList<QByteArray>());
    }
}

QTEST_MAIN(TestFuzzballSession)
#include "tst_fuzzball_session.moc"
