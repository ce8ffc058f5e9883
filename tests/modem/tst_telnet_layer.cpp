#include <QTest>

#include "modem/telnet_layer.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

const QByteArray StartCompression = "\xff\xfa\x56\xff\xf0"_ba;  // IAC SB COMPRESS2 IAC SE
const QByteArray DoTerminalType = "\xff\xfd\x18"_ba;
const QByteArray WontTerminalType = "\xff\xfc\x18"_ba;

// A zlib stream that inflates to `count` requests for the terminal type.
QByteArray compressedRequests(qsizetype count) {
    // qCompress puts the inflated size in front of the zlib stream.
    return qCompress(DoTerminalType.repeated(count), 9).sliced(4);
}

}  // namespace

class TestTelnetLayer : public QObject {
    Q_OBJECT
private slots:
    void refusedCompressionEndsTheStream_data();
    void refusedCompressionEndsTheStream();
};

void TestTelnetLayer::refusedCompressionEndsTheStream_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<qsizetype>>("cuts");  // where the stream is split into calls
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<bool>("readable");

    const QByteArray bomb = compressedRequests(4 * 1024 * 1024);
    QTest::newRow("bomb in one call")
        << "hello\r\n" + StartCompression + bomb + "after" << QList<qsizetype>{} << "hello\r\n"_ba
        << QByteArray() << false;
    QTest::newRow("negotiation before the bomb")
        << DoTerminalType + "hi" + StartCompression + bomb << QList<qsizetype>{} << "hi"_ba
        << WontTerminalType << false;
    const qsizetype endOfStart = 2 + StartCompression.size();
    QTest::newRow("start cut before its SE")
        << "ab" + StartCompression + bomb << QList<qsizetype>{endOfStart - 1} << "ab"_ba
        << QByteArray() << false;
    QTest::newRow("bomb in many calls")
        << "ab" + StartCompression + bomb
        << QList<qsizetype>{endOfStart, endOfStart + 10, endOfStart + 1000} << "ab"_ba
        << QByteArray() << false;
    QTest::newRow("bomb after a cut IAC")
        << "ab" + StartCompression + bomb << QList<qsizetype>{endOfStart - 2, endOfStart - 1}
        << "ab"_ba << QByteArray() << false;
    // The bytes of IAC SE, but as text or ending another option's sub-negotiation.
    QTest::newRow("escaped IAC before SE") << "a\xff\xff\xf0xyz"_ba << QList<qsizetype>{3}
                                           << "a\xff\xf0xyz"_ba << QByteArray() << true;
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
    cuts << stream.size();
    for (qsizetype cut : cuts) {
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
        QVERIFY(telnet.fromNetwork(QByteArray(DoTerminalType + "more"), gotText, gotAnswers));
        QCOMPARE(gotText, "more"_ba);
        QCOMPARE(gotAnswers, WontTerminalType);
    }
}

QTEST_APPLESS_MAIN(TestTelnetLayer)
#include "tst_telnet_layer.moc"
