/*
 * Feeds byte streams from a pretended server to the Telnet layer and checks the text, the answers
 * and the state that come out. fromNetwork() adds the text for the player to one buffer and the
 * bytes owed to the server to another, and returns false once the stream can no longer be read.
 * The streams are also cut between calls, even inside a command, because a network may deliver
 * them so. The tests end with reset(), after which a layer must behave as on a new connection,
 * apart from those rows of the compression test that stay readable.
 */
#include <QTest>

#include "modem/telnet_layer.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

const QByteArray StartCompression = "\xff\xfa\x56\xff\xf0"_ba;  // IAC SB COMPRESS2 IAC SE
// These commands are three bytes long: IAC, a verb and an option. In the verb's place 0xfb is
// WILL, 0xfc WONT, 0xfd DO and 0xfe DONT; a DO is refused with WONT and a WILL with DONT.
const QByteArray DoTerminalType = "\xff\xfd\x18"_ba;
const QByteArray WontTerminalType = "\xff\xfc\x18"_ba;
const QByteArray DoTimingMark = "\xff\xfd\x06"_ba;
const QByteArray WillTimingMark = "\xff\xfb\x06"_ba;
const QByteArray WontTimingMark = "\xff\xfc\x06"_ba;
const QByteArray WillEcho = "\xff\xfb\x01"_ba;
const QByteArray WontEcho = "\xff\xfc\x01"_ba;
const QByteArray DoEcho = "\xff\xfd\x01"_ba;
const QByteArray DontEcho = "\xff\xfe\x01"_ba;

// A zlib stream that inflates to `count` requests for the terminal type.
QByteArray compressedRequests(qsizetype count) {
    // qCompress puts the inflated size in front of the zlib stream.
    return qCompress(DoTerminalType.repeated(count), 9).sliced(4);
}

}  // namespace

// There is no shared fixture: the tests make their own TelnetLayer, so no option or owed mark
// passes from one row to the next.
class TestTelnetLayer : public QObject {
    Q_OBJECT
private slots:
    void refusedCompressionEndsTheStream_data();
    void refusedCompressionEndsTheStream();
    void timingMarksAreAnsweredInOrder_data();
    void timingMarksAreAnsweredInOrder();
    void serverEchoIsTakenAndGivenBack_data();
    void serverEchoIsTakenAndGivenBack();
};

void TestTelnetLayer::refusedCompressionEndsTheStream_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<qsizetype>>("cuts");  // where the stream is split into calls
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<bool>("readable");

    // Inflates to 4,194,304 requests of three bytes, 12 MiB in all, from a far smaller stream. Had
    // the layer inflated and read it, a refusal for each request would stand in the answers, which
    // the rows expect to be empty or to hold one.
    const QByteArray bomb = compressedRequests(4 * 1024 * 1024);
    QTest::newRow("bomb in one call")
        << "hello\r\n" + StartCompression + bomb + "after" << QList<qsizetype>{} << "hello\r\n"_ba
        << QByteArray() << false;
    // What came ahead of the compression is still dealt with in the same call: the request is
    // answered and "hi" is handed on, though the call returns false.
    QTest::newRow("negotiation before the bomb")
        << DoTerminalType + "hi" + StartCompression + bomb << QList<qsizetype>{} << "hi"_ba
        << WontTerminalType << false;
    // Two bytes of "ab" and five of StartCompression make 7. A cut at 6 therefore leaves the SE to
    // the next call, and a cut at 7 falls just after it.
    const qsizetype endOfStart = 2 + StartCompression.size();
    QTest::newRow("start cut before its SE")
        << "ab" + StartCompression + bomb << QList<qsizetype>{endOfStart - 1} << "ab"_ba
        << QByteArray() << false;
    QTest::newRow("bomb in many calls")
        << "ab" + StartCompression + bomb
        << QList<qsizetype>{endOfStart, endOfStart + 10, endOfStart + 1000} << "ab"_ba
        << QByteArray() << false;
    // Cuts at 5 and 6 put the closing IAC into a call of its own, so the layer must remember
    // between calls that it has seen one.
    QTest::newRow("bomb after a cut IAC")
        << "ab" + StartCompression + bomb << QList<qsizetype>{endOfStart - 2, endOfStart - 1}
        << "ab"_ba << QByteArray() << false;
    // The bytes of IAC SE, but as text or ending another option's sub-negotiation.
    QTest::newRow("escaped IAC before SE") << "a\xff\xff\xf0xyz"_ba << QList<qsizetype>{3}
                                           << "a\xff\xf0xyz"_ba << QByteArray() << true;
    // The cut at 5 falls between IAC and SE. This sub-negotiation ends without harm to the stream,
    // and the request after it gets its refusal.
    QTest::newRow("another option's sub-negotiation")
        << "\xff\xfa\x18\x01\xff\xf0"_ba + DoTerminalType + "text" << QList<qsizetype>{5}
        << "text"_ba << WontTerminalType << true;
}

void TestTelnetLayer::refusedCompressionEndsTheStream() {
    QFETCH(QByteArray, stream);
    QFETCH(QList<qsizetype>, cuts);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, answers);
    QFETCH(bool, readable);

    TelnetLayer telnet;
    QByteArray gotText;
    QByteArray gotAnswers;
    bool stillReadable = true;
    qsizetype from = 0;
    // The end of the stream becomes the last cut, so a row without cuts is fed in a single call.
    cuts << stream.size();
    for (qsizetype cut : cuts) {
        // Both buffers grow from call to call, while the result is that of the last call. In the
        // rows with later pieces of the bomb, those calls too must return false.
        stillReadable = telnet.fromNetwork(QByteArrayView(stream).sliced(from, cut - from), gotText,
                                           gotAnswers);
        from = cut;
    }
    QCOMPARE(gotText, text);
    QCOMPARE(gotAnswers, answers);
    QCOMPARE(stillReadable, readable);

    // Nothing more is read from a stream that was given up; a reset starts afresh.
    if (!readable) {
        QVERIFY(!telnet.fromNetwork(QByteArray(DoTerminalType + "more"), gotText, gotAnswers));
        QCOMPARE(gotText, text);
        QCOMPARE(gotAnswers, answers);
        telnet.reset();
        gotText.clear();
        gotAnswers.clear();
        // The bytes refused a moment ago are fed again, so the different outcome can come only
        // from reset().
        QVERIFY(telnet.fromNetwork(QByteArray(DoTerminalType + "more"), gotText, gotAnswers));
        QCOMPARE(gotText, "more"_ba);
        QCOMPARE(gotAnswers, WontTerminalType);
    }
}

// "asked" is how many marks the program sends before the stream arrives, and "answered" how many
// of them the stream settles.
void TestTelnetLayer::timingMarksAreAnsweredInOrder_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("answered");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("answers");

    // WONT counts as an answer just as WILL does: the mark shows that the server has read this
    // far, whether or not it knows the option.
    QTest::newRow("WONT") << 1 << "You jump.\r\n" + WontTimingMark << 1 << "You jump.\r\n"_ba
                          << QByteArray();
    QTest::newRow("WILL") << 1 << WillTimingMark + "ok" << 1 << "ok"_ba << QByteArray();
    QTest::newRow("one of two answered")
        << 2 << "a" + WontTimingMark + "b" << 1 << "ab"_ba << QByteArray();
    // Three answers meet one mark. The first settles it, and the other two must neither count
    // below zero nor leak into the text.
    QTest::newRow("more answers than marks")
        << 1 << WontTimingMark + WillTimingMark + "x" + WontTimingMark << 1 << "x"_ba
        << QByteArray();
    // An offer of an unknown option is refused with DONT, as the row with option 0x03 shows. WILL
    // for a timing mark is an answer by itself and gets none, even when no mark is owed.
    QTest::newRow("unasked WILL is not answered back")
        << 0 << "a" + WillTimingMark + WontTimingMark << 0 << "a"_ba << QByteArray();
    // The server asking the program for a mark is refused, as every option is.
    QTest::newRow("server's own DO")
        << 1 << DoTimingMark + WontTimingMark << 1 << QByteArray() << WontTimingMark;
    // WILL 0x03 is refused with DONT and the request for the terminal type with WONT. The WONT and
    // DONT that follow change nothing and stay without an answer.
    QTest::newRow("other options still refused")
        << 1 << "\xff\xfb\x03"_ba + DoTerminalType + "\xff\xfc\x03\xff\xfe\x18"_ba + WillTimingMark
        << 1 << QByteArray() << "\xff\xfe\x03"_ba + WontTerminalType;
    // The bytes of an answer as text, escaped, or inside another option's sub-negotiation.
    QTest::newRow("escaped IAC before WONT")
        << 1 << "\xff\xff\xfc\x06"_ba << 0 << "\xff\xfc\x06"_ba << QByteArray();
    // The doubled IAC is data of the sub-negotiation, so the bytes after it are no WONT. The mark
    // stays owed, and only "t" is text.
    QTest::newRow("inside a sub-negotiation")
        << 1 << "\xff\xfa\x18\x01\xff\xff\xfc\x06\xff\xf0"_ba + "t" << 0 << "t"_ba << QByteArray();
}

void TestTelnetLayer::timingMarksAreAnsweredInOrder() {
    QFETCH(int, asked);
    QFETCH(QByteArray, stream);
    QFETCH(int, answered);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, answers);

    // In one piece and cut at every byte, one byte per call.
    for (const qsizetype piece : {stream.size(), qsizetype(1)}) {
        TelnetLayer telnet;
        QByteArray wire;
        for (int i = 0; i < asked; ++i) {
            // Appends one request to the bytes for the server and notes the mark as owed, so two
            // calls must leave two requests on the wire.
            telnet.askMark(wire);
        }
        QCOMPARE(wire, DoTimingMark.repeated(asked));
        QByteArray gotText;
        QByteArray gotAnswers;
        int gotAnswered = 0;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            QVERIFY(
                telnet.fromNetwork(QByteArrayView(stream).sliced(at, piece), gotText, gotAnswers));
            // Taking the count also empties it, so the calls have to be added up. A count that
            // stayed would be added again at each later byte of the run cut into single bytes.
            gotAnswered += telnet.takeMarksAnswered();
        }
        QCOMPARE(gotAnswered, answered);
        QCOMPARE(telnet.marksOwed(), asked - answered);
        QCOMPARE(gotText, text);
        QCOMPARE(gotAnswers, answers);

        // A new connection owes nothing.
        telnet.reset();
        // In the row with one of two answered a mark is still owed before the reset. The late
        // answer must not count for it afterwards.
        QVERIFY(telnet.fromNetwork(WontTimingMark, gotText, gotAnswers));
        QCOMPARE(telnet.takeMarksAnswered(), 0);
    }
}

void TestTelnetLayer::serverEchoIsTakenAndGivenBack_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("echoes");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("answers");

    QTest::newRow("WILL ECHO") << "Password: "_ba + WillEcho << true << "Password: "_ba << DoEcho;
    // Agreeing again, or to what is so, would start an exchange without end.
    QTest::newRow("said twice") << WillEcho + WillEcho << true << QByteArray() << DoEcho;
    // Both changes are confirmed, WILL with DO and WONT with DONT, and the text around them comes
    // out joined as "pw?ok".
    QTest::newRow("given back") << WillEcho + "pw?"_ba + WontEcho + "ok"_ba << false << "pw?ok"_ba
                                << DoEcho + DontEcho;
    // The second WONT says what already holds and stays without an answer, while the new WILL is a
    // change again: four commands, three answers.
    QTest::newRow("given back twice") << WillEcho + WontEcho + WontEcho + WillEcho << true
                                      << QByteArray() << DoEcho + DontEcho + DoEcho;
    QTest::newRow("WONT without WILL") << WontEcho << false << QByteArray() << QByteArray();
    // The program echoes nothing for the server.
    QTest::newRow("server's DO ECHO") << DoEcho << false << QByteArray() << "\xff\xfc\x01"_ba;
    QTest::newRow("escaped IAC before WILL")
        << "\xff\xff\xfb\x01"_ba << false << "\xff\xfb\x01"_ba << QByteArray();
    QTest::newRow("inside a sub-negotiation")
        << "\xff\xfa\x18\x01\xff\xff\xfb\x01\xff\xf0"_ba << false << QByteArray() << QByteArray();
}

void TestTelnetLayer::serverEchoIsTakenAndGivenBack() {
    QFETCH(QByteArray, stream);
    QFETCH(bool, echoes);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, answers);

    // In one piece and cut at every byte, one byte per call.
    for (const qsizetype piece : {stream.size(), qsizetype(1)}) {
        TelnetLayer telnet;
        QByteArray gotText;
        QByteArray gotAnswers;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            QVERIFY(
                telnet.fromNetwork(QByteArrayView(stream).sliced(at, piece), gotText, gotAnswers));
        }
        // Read after the whole stream, so it is the last change that decides and not whether an
        // echo was offered at some time.
        QCOMPARE(telnet.serverEchoes(), echoes);
        QCOMPARE(gotText, text);
        QCOMPARE(gotAnswers, answers);

        // A new connection starts without the server's echo.
        telnet.reset();
        QVERIFY(!telnet.serverEchoes());
    }
}

// The layer is called directly with bytes and needs no event loop, so the tests run without an
// application object.
QTEST_APPLESS_MAIN(TestTelnetLayer)
#include "tst_telnet_layer.moc"
