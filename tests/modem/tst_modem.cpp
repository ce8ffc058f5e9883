/*
 * Drives the modem from the program's side, with AT commands and dialled calls, against servers on
 * the loopback address, and compares the bytes that come out at both ends. Text written to the
 * modem is a command until a call connects; from then on it passes through the telnet layer to the
 * server, and the server's text comes back the same way. The terminal collects what the modem
 * shows until take() empties it, so each comparison covers what came since the last one. connectTo
 * opens a call with a short guard time, and keepQuiet has to run before an escape if the modem is
 * to accept it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "local_server.h"
#include "modem_terminal.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// Telnet command and option bytes, kept as char, the element type telnet() takes, so a sequence
// can be written in the order it goes over the wire.
constexpr char IAC = '\xff';
constexpr char DONT = '\xfe';
constexpr char DO = '\xfd';
constexpr char WONT = '\xfc';
constexpr char WILL = '\xfb';
constexpr char SB = '\xfa';
constexpr char GA = '\xf9';
constexpr char SE = '\xf0';
constexpr char NOP = '\xf1';
constexpr char TTYPE = '\x18';
constexpr char ECHO = '\x01';

// The length is passed explicitly, so a zero byte does not end the sequence. The endless
// negotiation row needs that: its first option number is 0.
QByteArray telnet(std::initializer_list<char> bytes) {
    return QByteArray(bytes.begin(), static_cast<qsizetype>(bytes.size()));
}

// A port on 127.0.0.1 that is listened on but never answers: its queue of connections is
// full, so a new call waits like a telephone that keeps ringing.
class UnansweredPort {
public:
    // The order is fixed: the port number is known only after bind, and the filler can connect
    // only once listen has run. Its connect returns without any accept, because the system
    // completes the connection by itself and leaves it in the queue.
    UnansweredPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The braces leave the port at zero, which lets the system pick a free one; getsockname
        // writes the chosen port back into the same structure, ready for the filler's connect.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // This call fills the queue.
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~UnansweredPort() {
        ::close(filler_);
        ::close(listener_);
    }
    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(port_); }

private:
    int listener_ = -1;
    // Held open as long as the object lives. Closing it earlier could free the place in the queue,
    // so the port has to outlive the dial made to it.
    int filler_ = -1;
    quint16 port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
QByteArray closedAddress() {
    // Listening without a port number gets a free one from the system. The server is destroyed on
    // return, which closes the port again, so a dial to the address is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return "127.0.0.1:" + QByteArray::number(server.serverPort());
}

// Dials `server` with the guard time shortened to 100 ms and waits for the call.
bool connectTo(ModemTerminal& terminal, LocalServer& server, const QByteArray& setUp = {}) {
    // S12 counts fiftieths of a second: 5 times 20 ms is 100 ms. Further settings join the same
    // command line, so "NET0" gives ATS12=5NET0.
    terminal.command("ATS12=5" + setUp);
    terminal.type("ATDT " + server.address());
    // The final take() drops the echo and the CONNECT, so the caller's next comparison starts with
    // what the server sends. It cannot be empty here, as waitFor has just found text.
    return server.waitForClient() && terminal.waitFor("CONNECT 9600\r\n") &&
           !terminal.take().isEmpty();
}

// Waits longer than the 100 ms guard time of connectTo.
void keepQuiet() {
    // The 50 ms on top of the guard time allow for late timers. qWait keeps the event loop
    // running, so the modem and the server go on working meanwhile.
    QTest::qWait(150);
}

}  // namespace

// QTest runs each private slot as a test. A slot ending in _data fills a table for the slot of the
// same name, which then runs once for each row.
class TestModem : public QObject {
    Q_OBJECT
private slots:
    void playsAScriptedMuck();
    void refusedPortHasNoCarrier();
    void silentPortHasNoAnswer();
    void typingAbortsTheDial();
    void unknownHostHasNoCarrier();
    void escapeToCommandsAndBack();
    void escapeCharactersInsideTextAreText();
    void lineEndsTowardTheNetwork();
    void iacIsEscapedBothWays();
    void rawCallsPassEveryByte();
    void negotiationIsNeverShown_data();
    void negotiationIsNeverShown();
    void brokenStreamHasNoCarrier_data();
    void brokenStreamHasNoCarrier();
    void compressionBombEndsTheCallUnanswered_data();
    void compressionBombEndsTheCallUnanswered();
    void heldTextWaitsForTheProgram();
    void closingTheLineHangsUp();
    void callStateFollowsTheCall();
    void echoComesInReadsOfItsOwn();
};

// Plays two whole calls on one terminal, so that state left over from the first would spoil the
// second.
void TestModem::playsAScriptedMuck() {
    LocalServer server;
    ModemTerminal terminal;
    // The echo ends with the typed return alone, and the answer brings its own \r\n in front. That
    // is where \r\r\n comes from in the expected texts.
    QCOMPARE(terminal.command("AT&FE1M1Q0V1X1S11=60"), "AT&FE1M1Q0V1X1S11=60\r\r\nOK\r\n");

    for (int call = 1; call <= 2; ++call) {
        terminal.type("ATDT " + server.address());
        QVERIFY(server.waitForClient());
        // Sent before the test has seen CONNECT, so the comparison below also pins the order:
        // first the result code, then the server's text.
        server.send(telnet({IAC, DO, TTYPE, IAC, WILL, ECHO}) + "Welcome to TestMUCK\r\n");
        QVERIFY(terminal.waitFor("TestMUCK\r\n"));
        QCOMPARE(terminal.take(),
                 "ATDT " + server.address() + "\r\r\nCONNECT 9600\r\nWelcome to TestMUCK\r\n");
        // The terminal type refused, the server's echo taken, and neither shown.
        QCOMPARE(server.receive(6), telnet({IAC, WONT, TTYPE, IAC, DO, ECHO}));

        // Unlike type(), write() adds no return. The 19 characters and the lone return reach the
        // server as 21 bytes, because the return goes out as \r\n.
        terminal.modem.write("connect guest guest\r");
        QCOMPARE(server.receive(21), "connect guest guest\r\n");
        server.send("[on]\r\n[vyrt] #1234 Town Square\r\nA fountain.\r\n[off]\r\n");
        QVERIFY(terminal.waitFor("[off]\r\n"));
        QCOMPARE(terminal.take(), "[on]\r\n[vyrt] #1234 Town Square\r\nA fountain.\r\n[off]\r\n");

        terminal.modem.write("QUIT\r");
        QCOMPARE(server.receive(6), "QUIT\r\n");
        server.send("Goodbye.\r\n");
        // Follows the last text at once: the goodbye must still be shown, and ahead of NO CARRIER.
        server.hangUp();
        QVERIFY(terminal.waitFor("NO CARRIER\r\n"));
        QCOMPARE(terminal.take(), "Goodbye.\r\n\r\nNO CARRIER\r\n");
        // Back in command mode, the line still open.
        QCOMPARE(terminal.command("AT"), "AT\r\r\nOK\r\n");
    }
    // One connection for each pass of the loop, so no dial opened a second one.
    QCOMPARE(server.connections(), 2);
}

void TestModem::refusedPortHasNoCarrier() {
    ModemTerminal terminal;
    const QByteArray address = closedAddress();
    terminal.type("ATDT " + address);
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n"));
    QCOMPARE(terminal.take(), "ATDT " + address + "\r\r\nNO CARRIER\r\n");
    QCOMPARE(terminal.command("AT"), "AT\r\r\nOK\r\n");
}

void TestModem::silentPortHasNoAnswer() {
    UnansweredPort port;
    ModemTerminal terminal;
    // S7 is the number of seconds to wait for an answer.
    terminal.command("ATS7=1");
    QElapsedTimer waited;
    // Started before the dial, so the measured time includes the whole wait. The limit of 900 ms
    // below leaves room for a timer that fires a little early.
    waited.start();
    terminal.type("ATDT " + port.address());
    QVERIFY(terminal.waitFor("\r\nNO ANSWER\r\n"));
    // One second, as timers keep it.
    QVERIFY(waited.elapsed() >= 900);
    terminal.take();
    // V0 already applies to its own answer: the number 0 and a return take the place of OK,
    // without line feeds.
    QCOMPARE(terminal.command("ATV0", "0\r"), "ATV0\r0\r");
}

void TestModem::typingAbortsTheDial() {
    UnansweredPort port;
    ModemTerminal terminal;
    terminal.type("ATDT " + port.address());
    // The dial goes on without holding anything up.
    QCOMPARE(terminal.take(), QByteArray());
    // The echo comes out only now, while waitFor runs the event loop; nothing had been shown when
    // type() returned.
    QVERIFY(terminal.waitFor("\r"));
    QCOMPARE(terminal.take(), "ATDT " + port.address() + '\r');
    // One character without a return is enough to give up the dial. It is not echoed: only the
    // result code follows.
    terminal.modem.write("x");
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n"));
    QCOMPARE(terminal.take(), "\r\nNO CARRIER\r\n");
    QCOMPARE(terminal.command("AT"), "AT\r\r\nOK\r\n");
}

void TestModem::unknownHostHasNoCarrier() {
    ModemTerminal terminal;
    // Names under .invalid are reserved and do not resolve, so the call fails at the lookup. The
    // wait is long because a resolver may take its time to give up.
    terminal.type("ATDT no-such-host.invalid:4201");
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n", 60'000));
    terminal.take();
    QCOMPARE(terminal.command("AT"), "AT\r\r\nOK\r\n");
}

void TestModem::escapeToCommandsAndBack() {
    // This server accepts the call and never says anything.
    LocalServer server;
    ModemTerminal terminal;
    QVERIFY(connectTo(terminal, server));

    keepQuiet();
    terminal.modem.write("+++\r");
    QVERIFY(terminal.waitFor("\r\nOK\r\n"));
    QCOMPARE(terminal.take(), "\r\nOK\r\n");
    // Commands now, the call still up: the server gets none of it.
    QCOMPARE(terminal.command("ATI"), "ATI\r\r\n\r\n\r\nOK\r\n");
    // A dial during a call is an error, and it leaves the call up: the server's next line still
    // arrives after ATO.
    QCOMPARE(terminal.command("ATDT " + server.address(), "ERROR\r\n"),
             "ATDT " + server.address() + "\r\r\nERROR\r\n");
    // What the server says meanwhile waits for the return on line.
    server.send("said meanwhile\r\n");
    // V0 stays in force from here on, so later answers are numbers: 0 for OK, 12 for CONNECT 9600
    // and 3 for NO CARRIER.
    QCOMPARE(terminal.command("ATV0", "0\r"), "ATV0\r0\r");
    QCOMPARE(terminal.command("ATO", "said meanwhile\r\n"), "ATO\r12\rsaid meanwhile\r\n");
    terminal.modem.write("look\r");
    // The first bytes the server gets in this call. Had the escape or a command leaked out, it
    // would stand in front of "look".
    QCOMPARE(server.receive(6), "look\r\n");

    keepQuiet();
    // No return this time: the silence after the third character is enough to complete the escape.
    terminal.modem.write("+++");
    QVERIFY(terminal.waitFor("0\r"));
    terminal.take();
    QCOMPARE(terminal.command("ATH", "0\r"), "ATH\r0\r");
    QVERIFY(server.waitUntilHungUp());
    QCOMPARE(server.takeReceived(), QByteArray());
    // There is no call left to go back to, so ATO answers with the number of NO CARRIER.
    QCOMPARE(terminal.command("ATO", "3\r"), "ATO\r3\r");
}

void TestModem::escapeCharactersInsideTextAreText() {
    LocalServer server;
    ModemTerminal terminal;
    QVERIFY(connectTo(terminal, server));

    terminal.modem.write("say a+++b\r");
    // Right after other text, without the quiet time before it.
    terminal.modem.write("+++\r");
    // Eleven bytes for the first line and five for the second. The escape characters are neither
    // dropped nor moved.
    QCOMPARE(server.receive(16), "say a+++b\r\n+++\r\n");
    keepQuiet();
    // Quiet before, but text follows at once.
    terminal.modem.write("+++x\r");
    QCOMPARE(server.receive(6), "+++x\r\n");
    keepQuiet();
    // A return may follow the escape characters, but only if silence comes after it. Here more
    // text does, so they go out as a line of their own: 5 bytes, then 8 for "say hi".
    terminal.modem.write("+++\rsay hi\r");
    QCOMPARE(server.receive(13), "+++\r\nsay hi\r\n");
    keepQuiet();
    // Too slow between the escape characters.
    terminal.modem.write("+");
    keepQuiet();
    terminal.modem.write("++\r");
    QCOMPARE(server.receive(5), "+++\r\n");
    keepQuiet();
    // No result code has appeared, so the modem stayed on line through all the attempts.
    QCOMPARE(terminal.take(), QByteArray());
}

void TestModem::lineEndsTowardTheNetwork() {
    LocalServer server;
    ModemTerminal terminal;
    QVERIFY(connectTo(terminal, server));
    // The cuts between the pieces matter. A return at the end of a piece goes out as \r\n, and a
    // \n or zero byte at the start of the next is taken as its second half and dropped: "c\r" and
    // "\nd" give c\r\nd, "f\r" and "\0g" give f\r\ng. Inside a piece, \r\n and \r\0 pass as they
    // are.
    for (const QByteArray& piece :
         {"a\r"_ba, "b\r\n"_ba, "c\r"_ba, "\nd\r\0e\r"_ba, "f\r"_ba, "\0g\rh"_ba}) {
        terminal.modem.write(piece);
    }
    // The _ba literal counts its whole length, zero byte included; a QByteArray made from a plain
    // char pointer would stop there.
    const QByteArray expected = "a\r\nb\r\nc\r\nd\r\0e\r\nf\r\ng\r\nh"_ba;
    QCOMPARE(server.receive(expected.size()), expected);
}

void TestModem::iacIsEscapedBothWays() {
    LocalServer server;
    ModemTerminal terminal;
    QVERIFY(connectTo(terminal, server));
    // On the wire a data byte \xff is doubled. The literal is split because b is a hex digit and
    // would be read as part of the escape.
    server.send(
        "a\xff\xff"
        "b\r\n");
    QVERIFY(terminal.waitFor("\r\n"));
    QCOMPARE(terminal.take(),
             "a\xff"
             "b\r\n");
    terminal.modem.write("x\xffy\r");
    QCOMPARE(server.receive(6), "x\xff\xffy\r\n");
}

void TestModem::rawCallsPassEveryByte() {
    LocalServer server;
    ModemTerminal terminal;
    // NET0 turns the telnet layer off, so \xff is an ordinary byte in both directions.
    QVERIFY(connectTo(terminal, server, "NET0"));
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    server.send(all);
    // Waits by size, as there is no closing text to look for. The last byte is \xff, which a
    // telnet layer would hold back as the start of a command.
    QVERIFY(runUntil([&] { return terminal.shown.size() >= all.size(); }));
    QCOMPARE(terminal.take(), all);
    terminal.modem.write("x\xffy\r");
    // The return still becomes \r\n on a raw call; only the doubling is gone, which makes 5 bytes
    // where a telnet call sends 6.
    QCOMPARE(server.receive(5), "x\xffy\r\n");
}

void TestModem::negotiationIsNeverShown_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("GA after a prompt") << "login: " + telnet({IAC, GA}) << "login: "_ba;
    // These commands have no option byte. A parser that expected one would swallow the x behind
    // them.
    QTest::newRow("commands") << telnet({IAC, NOP, IAC, '\xf6', IAC, '\xf2'}) + "x\r\n"
                              << "x\r\n"_ba;
    QByteArray endless;
    for (int i = 0; i < 200'000; ++i) {
        // The option numbers run from 0 to 249 and start again. As 250 is even, a number keeps its
        // verb in every round: option 1 comes with DO each time, option 24 with WILL.
        endless += telnet({IAC, (i % 2) ? DO : WILL, static_cast<char>(i % 250)});
    }
    QTest::newRow("endless negotiation") << endless + "after\r\n"
                                         << "after\r\n"_ba;
    QByteArray huge = telnet({IAC, SB, TTYPE});
    for (int i = 0; i < 1024 * 1024; ++i) {
        // An IAC inside a sub-negotiation has to be doubled, as happens here for i = 0, 7, 14 and
        // so on. The other bytes are letters, so only the IAC SE appended after the loop ends it,
        // about 1.2 million bytes later.
        huge += static_cast<char>(i % 7 == 0 ? IAC : 'a' + i % 26);
        if (i % 7 == 0) {
            huge += IAC;
        }
    }
    huge += telnet({IAC, SE});
    QTest::newRow("1 MB sub-negotiation") << "before\r\n" + huge + "after\r\n"
                                          << "before\r\nafter\r\n"_ba;
    QTest::newRow("sub-negotiation of a refused option")
        << telnet({IAC, SB, '\xc8'}) + "abc" + telnet({IAC, SE}) + "after\r\n"
        << "after\r\n"_ba;
}

void TestModem::negotiationIsNeverShown() {
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, shown);

    LocalServer server;
    ModemTerminal terminal;
    QVERIFY(connectTo(terminal, server));
    server.send(sent);
    QVERIFY(terminal.waitFor(shown));
    QCOMPARE(terminal.take(), shown);
    // Still on line, and the data after it gets through.
    server.takeReceived();
    terminal.modem.write("ping\r");
    // Answers to the negotiation may still arrive in front of this line, so only the end of what
    // came is compared.
    QVERIFY(runUntil([&] { return server.takeReceived().endsWith("ping\r\n"); }));
}

void TestModem::brokenStreamHasNoCarrier_data() {
    QTest::addColumn<QByteArray>("sent");

    // In this row and the next two the stream stops in the middle of a telnet sequence, which the
    // hang-up leaves unfinished.
    QTest::newRow("inside a sub-negotiation") << "hello\r\n" + telnet({IAC, SB, TTYPE}) + "xt";
    QTest::newRow("after IAC") << "hello\r\n" + telnet({IAC});
    QTest::newRow("after DO") << "hello\r\n" + telnet({IAC, DO});
    // Compression, refused like every option, started anyway.
    QTest::newRow("compression not agreed")
        << "hello\r\n" + telnet({IAC, SB, '\x56', IAC, SE}) + "\x78\x9c\x4b\x4c\x4a\x06\x00";
}

void TestModem::brokenStreamHasNoCarrier() {
    QFETCH(QByteArray, sent);

    LocalServer server;
    ModemTerminal terminal;
    QVERIFY(connectTo(terminal, server));
    server.send(sent);
    server.hangUp();
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n"));
    // Every row ends alike: the text before the break is shown, the broken part is not, and the
    // result code follows.
    QCOMPARE(terminal.take(), "hello\r\n\r\nNO CARRIER\r\n");
    QVERIFY(server.waitUntilHungUp());
    // The next call starts with a fresh protocol.
    QVERIFY(connectTo(terminal, server));
    // A parser still inside the old sub-negotiation would swallow this line, and one still waiting
    // after DO would eat its first letter.
    server.send("fresh\r\n");
    QVERIFY(terminal.waitFor("fresh\r\n"));
    QCOMPARE(terminal.take(), "fresh\r\n");
}

void TestModem::compressionBombEndsTheCallUnanswered_data() {
    QTest::addColumn<bool>("escaped");  // the bomb comes while the modem takes commands
    QTest::newRow("on line") << false;
    QTest::newRow("escaped to commands, then the server hangs up") << true;
}

// Every request in the stream would call for a refusal of three bytes, so a modem that answered
// them all would send 60 MB back. The test expects not a single byte.
void TestModem::compressionBombEndsTheCallUnanswered() {
    QFETCH(bool, escaped);
    // 60 MB of requests for the terminal type in about 60 KB of zlib stream; qCompress puts the
    // inflated size in front of the stream.
    const QByteArray bomb = qCompress(telnet({IAC, DO, TTYPE}).repeated(20'000'000), 9).sliced(4);
    LocalServer server;
    ModemTerminal terminal;
    QVERIFY(connectTo(terminal, server));
    if (escaped) {
        keepQuiet();
        terminal.modem.write("+++\r");
        QVERIFY(terminal.waitFor("\r\nOK\r\n"));
        terminal.take();
    }
    // "hello" is plain text and must be shown in both rows; what follows the IAC SE is the
    // compressed stream.
    server.send("hello\r\n" + telnet({IAC, SB, '\x56', IAC, SE}) + bomb);
    if (escaped) {
        // No ATO is given in this row, so the text held during command mode has to come out by
        // itself when the call ends.
        server.hangUp();
    }

    // The modem hangs up by itself, and never answers what the stream holds.
    QVERIFY(server.waitUntilHungUp());
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n"));
    // Leaves time for a late answer or a second result code, which the comparisons below would
    // then catch.
    runEventLoopFor(50);
    QCOMPARE(terminal.take(), "hello\r\n\r\nNO CARRIER\r\n");
    QCOMPARE(server.takeReceived().size(), 0);
    QCOMPARE(terminal.command("AT"), "AT\r\r\nOK\r\n");
}

void TestModem::heldTextWaitsForTheProgram() {
    LocalServer server;
    ModemTerminal terminal;
    // The buffer is 64 KB and the flood 4 MB, so the modem can hold only a small part of it at a
    // time.
    terminal.modem.setReadBufferSize(64 * 1024);
    QVERIFY(connectTo(terminal, server));
    terminal.reading = false;
    QByteArray flood;
    for (int i = 0; flood.size() < 4 * 1024 * 1024; ++i) {
        flood += "line " + QByteArray::number(i) + "\r\n";
    }
    server.send(flood);
    // The program does not read: the modem holds what it may and the network the rest.
    runEventLoopFor(300);
    terminal.reading = true;
    QByteArray got;
    QVERIFY(runUntil([&] {
        // The text the terminal has collected is older than what still lies in the modem's buffer,
        // so it goes first.
        got += terminal.take() + terminal.modem.readAll();
        return got.size() >= flood.size();
    }));
    // Sizes come first, so that lost text is reported as two numbers; the contents go through
    // QVERIFY, which does not print them.
    QCOMPARE(got.size(), flood.size());
    QVERIFY(got == flood);
}

void TestModem::closingTheLineHangsUp() {
    LocalServer server;
    ModemTerminal terminal;
    QVERIFY(connectTo(terminal, server));
    terminal.modem.close();
    QVERIFY(!terminal.modem.isOpen());
    QVERIFY(server.waitUntilHungUp());
    // A closed line takes no commands: neither an echo nor an OK may come back.
    terminal.modem.write("AT\r");
    QCOMPARE(terminal.modem.readAll(), QByteArray());
}

void TestModem::callStateFollowsTheCall() {
    LocalServer server;
    ModemTerminal terminal;
    Modem& modem = terminal.modem;
    // Records each carrierChanged with its bool. Taking or clearing the records lets the next
    // count start from zero.
    QSignalSpy carrier(&modem, &Line::carrierChanged);
    QVERIFY(!modem.hasCarrier());
    // hasCarrier tells whether a call is up, reachesServer whether written text would go to the
    // server. The two differ in command mode during a call.
    QVERIFY(!modem.reachesServer());

    QVERIFY(connectTo(terminal, server));
    QVERIFY(modem.hasCarrier());
    QVERIFY(modem.reachesServer());
    QTRY_COMPARE(carrier.count(), 1);
    QCOMPARE(carrier.takeFirst().at(0).toBool(), true);

    // The escape hands the line to the commands as soon as it is written; the call stays up.
    keepQuiet();
    modem.write("+++\r");
    QVERIFY(!modem.reachesServer());
    QVERIFY(terminal.waitFor("\r\nOK\r\n"));
    QVERIFY(modem.hasCarrier());
    QVERIFY(!modem.reachesServer());
    terminal.command("ATO", "CONNECT 9600\r\n");
    QVERIFY(modem.reachesServer());

    keepQuiet();
    modem.write("+++\r");
    QVERIFY(terminal.waitFor("\r\nOK\r\n"));
    terminal.command("ATH");
    QVERIFY(!modem.hasCarrier());
    QVERIFY(!modem.reachesServer());
    // The only signal since the connect: neither the escape nor the return with ATO counts as a
    // change of carrier.
    QTRY_COMPARE(carrier.count(), 1);
    QCOMPARE(carrier.takeFirst().at(0).toBool(), false);
    QVERIFY(server.waitUntilHungUp());

    // The server hangs up.
    QVERIFY(connectTo(terminal, server));
    QTRY_COMPARE(carrier.count(), 1);
    carrier.clear();
    server.hangUp();
    QVERIFY(terminal.waitFor("NO CARRIER\r\n"));
    QVERIFY(!modem.hasCarrier());
    QTRY_COMPARE(carrier.count(), 1);
    QCOMPARE(carrier.takeFirst().at(0).toBool(), false);

    // Closing the line tells of no call's end.
    QVERIFY(connectTo(terminal, server));
    QTRY_COMPARE(carrier.count(), 1);
    carrier.clear();
    modem.close();
    QVERIFY(!modem.hasCarrier());
    // A signal still on its way would arrive in this time; a count taken right after close() could
    // miss it.
    runEventLoopFor(50);
    QCOMPARE(carrier.count(), 0);
}

void TestModem::echoComesInReadsOfItsOwn() {
    LocalServer server;
    ModemTerminal terminal;
    QCOMPARE(terminal.command("ATI"), "ATI\r\r\n\r\n\r\nOK\r\n");
    QCOMPARE(terminal.echoed, "ATI\r");
    QVERIFY(connectTo(terminal, server));
    server.send("hello\r\n");
    QVERIFY(terminal.waitFor("hello\r\n"));
    QCOMPARE(terminal.take(), "hello\r\n");

    // In command mode during the call: the echo between the server's words is the only echo.
    keepQuiet();
    terminal.modem.write("+++\r");
    QVERIFY(terminal.waitFor("\r\nOK\r\n"));
    server.send("said meanwhile\r\n");
    // command() also returns text not yet taken, so the OK of the escape stands in front. The
    // server's line was sent before ATO but is shown only after CONNECT.
    QCOMPARE(terminal.command("ATO", "said meanwhile\r\n"),
             "\r\nOK\r\nATO\r\r\nCONNECT 9600\r\nsaid meanwhile\r\n");
    // Echo gathers here over the whole test and take() does not empty it. The escape characters
    // and the server's words are missing from it.
    QCOMPARE(terminal.echoed, "ATI\rATS12=5\rATDT " + server.address() + "\rATO\r");
}

// An application without a GUI provides the event loop that sockets and timers need. The moc
// output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestModem)
#include "tst_modem.moc"
