#include <QTest>

#include "receive_recorder.h"
#include "session/line_decoder.h"

using namespace tavolin;
using tavolin::testing::ReceiveRecorder;

namespace {

// Reads the lines of a ready session as a tag reader would, and hides those that begin with "x".
class LinesRead : public LineReader {
public:
    bool readLine(const QString& line) override {
        lines << line;
        return !line.startsWith(QLatin1Char('x'));
    }
    QStringList lines;
};

struct Decoder {
    explicit Decoder(bool withReader = false) : decoder(sink, withReader ? &read : nullptr) {}

    ReceiveRecorder sink;
    LinesRead read;
    LineDecoder decoder;

    void feed(QByteArrayView bytes, bool ready, bool byteByByte) {
        if (!byteByByte) {
            decoder.feed(bytes, ready);
            return;
        }
        for (const char byte : bytes) {
            decoder.feed(QByteArrayView(&byte, 1), ready);
        }
    }
};

}  // namespace

class TestLineDecoder : public QObject {
    Q_OBJECT
private slots:
    void linesAndRunsWithoutTags_data();
    void linesAndRunsWithoutTags();
    void readerSeesEachWholeLineOnceReady_data();
    void readerSeesEachWholeLineOnceReady();
    void aLineReadAndHiddenLeavesTheRowEmpty();
    void quietSecondShowsWhatWaitsFromTheReadySession_data();
    void quietSecondShowsWhatWaitsFromTheReadySession();
    void utf8SeenWhereverTheReadsWereCut_data();
    void utf8SeenWhereverTheReadsWereCut();
};

void TestLineDecoder::linesAndRunsWithoutTags_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("lineBuffer");

    // Without a reader the server's tags are text like any other.
    QTest::newRow("tags are lines, ready")
        << QByteArray("[on]\r\n[vyrt] #7 Hall\r\n[off]\r\n") << true
        << QStringLiteral("[on]\r\n[vyrt] #7 Hall\r\n[off]\r\n") << QByteArray();
    QTest::newRow("the set-up's answer is a line")
        << QByteArray("Huh?  (Type \"help\" for help.)\r\n") << true
        << QStringLiteral("Huh?  (Type \"help\" for help.)\r\n") << QByteArray();
    QTest::newRow("coloured tags keep their runs")
        << QByteArray("\x1b[31m[on]\x1b[0m said\r\n\x1b[1m[vyrt]\r\n") << true
        << QStringLiteral("{fg1}[on]{} said\r\n{bold}[vyrt]{}\r\n") << QByteArray();
    QTest::newRow("a ready row waits for its line end")
        << QByteArray("\x1b[32mgreen [on") << true << QString() << QByteArray("green [on");
    QTest::newRow("before Initialize a row shows as it comes")
        << QByteArray("\x1b[32mgreen [on") << false << QStringLiteral("{fg2}green [on{}")
        << QByteArray();
    QTest::newRow("out-of-band lines are dropped, ready or not")
        << QByteArray("#$#mcp version: \"2.1\"\r\nok\r\n") << true << QStringLiteral("ok\r\n")
        << QByteArray();
}

// The decoder alone: lines and their runs, whatever they say.
void TestLineDecoder::linesAndRunsWithoutTags() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ready);
    QFETCH(QString, shown);
    QFETCH(QByteArray, lineBuffer);
    for (const bool byteByByte : {false, true}) {
        Decoder run;
        run.feed(bytes, ready, byteByByte);
        QCOMPARE(run.sink.shownMarked(), shown);
        QCOMPARE(run.decoder.LineBuffer(), lineBuffer);
        QCOMPARE(run.sink.events, QStringList());
    }
}

void TestLineDecoder::readerSeesEachWholeLineOnceReady_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QString>("shown");

    QTest::newRow("each line once, hidden ones not shown")
        << QByteArray("a\r\nx hidden\n\rb\n\n") << true
        << QStringList{QStringLiteral("a"), QStringLiteral("x hidden"), QStringLiteral("b"),
                       QString()}
        << QStringLiteral("a\r\nb\r\n\r\n");
    QTest::newRow("a line is read as shown: decoded, without escapes or control characters")
        << QByteArray(
               "x\x1b[1m\x01"
               "caf\xc3\xa9\tok\r\n")
        << true << QStringList{QStringLiteral("xcaf\u00e9        ok")} << QString();
    QTest::newRow("a line the bound completed")
        << QByteArray(LineDecoder::MaxLineLength + 3, 'y') << true
        << QStringList{QString(LineDecoder::MaxLineLength, QLatin1Char('y'))}
        << QString(LineDecoder::MaxLineLength, QLatin1Char('y')) + QStringLiteral("\r\n");
    QTest::newRow("no line is read before Initialize")
        << QByteArray("a\r\nx shown\r\n") << false << QStringList()
        << QStringLiteral("a\r\nx shown\r\n");
}

// Once the session is ready, each completed line goes to the reader, whole, before it is shown.
void TestLineDecoder::readerSeesEachWholeLineOnceReady() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ready);
    QFETCH(QStringList, read);
    QFETCH(QString, shown);
    for (const bool byteByByte : {false, true}) {
        Decoder run(true);
        run.feed(bytes, ready, byteByByte);
        QCOMPARE(run.read.lines, read);
        QCOMPARE(run.sink.shown, shown);
    }
}

// A line hidden by its reader takes its line end with it: the pair after it still ends one line,
// and the bound counts from an empty row.
void TestLineDecoder::aLineReadAndHiddenLeavesTheRowEmpty() {
    Decoder run(true);
    run.feed("x\r", true, false);
    run.feed(QByteArray("\n" + QByteArray(LineDecoder::MaxLineLength - 1, 'z') + "\r\n"), true,
             false);
    QCOMPARE(run.read.lines,
             (QStringList{QStringLiteral("x"),
                          QString(LineDecoder::MaxLineLength - 1, QLatin1Char('z'))}));
    QCOMPARE(run.sink.lines, 1);
}

void TestLineDecoder::quietSecondShowsWhatWaitsFromTheReadySession_data() {
    QTest::addColumn<QByteArray>("beforeReady");
    QTest::addColumn<QByteArray>("whileReady");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("lineBuffer");

    // A row that shows text cannot be out of band: what waits on it is text.
    QTest::newRow("# on a row that shows text")
        << QByteArray("Name> ") << QByteArray("#") << QStringLiteral("Name> #") << QByteArray();
    QTest::newRow("#$ on a row that shows text, in colour")
        << QByteArray("\x1b[31m\xff") << QByteArray("#$") << QStringLiteral("{fg1}\u00ff#${}")
        << QByteArray();
    QTest::newRow("# on a row that shows text, behind a string that never ends")
        << QByteArray("\xff") << QByteArray("#\x1b]m\x02\xfem") << QStringLiteral("\u00ff#")
        << QByteArray();
    QTest::newRow("text on an empty row")
        << QByteArray() << QByteArray("abc") << QStringLiteral("abc") << QByteArray();
    QTest::newRow("a character still to be completed waits")
        << QByteArray() << QByteArray("caf\xc3") << QStringLiteral("caf") << QByteArray("\xc3");
    QTest::newRow("a held start is a prompt")
        << QByteArray() << QByteArray("#$") << QStringLiteral("#$") << QByteArray();
    QTest::newRow("an out-of-band line stays hidden")
        << QByteArray() << QByteArray("#$#mcp x") << QString() << QByteArray("#$#mcp x");
}

// Text that came while the session was ready and waited for its line end is shown once the
// session is no longer ready and a second passes with nothing received, as any read then shows
// it; an out-of-band line still waits for its end.
void TestLineDecoder::quietSecondShowsWhatWaitsFromTheReadySession() {
    QFETCH(QByteArray, beforeReady);
    QFETCH(QByteArray, whileReady);
    QFETCH(QString, shown);
    QFETCH(QByteArray, lineBuffer);
    for (const bool byteByByte : {false, true}) {
        Decoder run(true);
        run.feed(beforeReady, false, byteByByte);
        run.feed(whileReady, true, byteByByte);
        run.decoder.showHeldStart();
        QCOMPARE(run.sink.shownMarked(), shown);
        QCOMPARE(run.decoder.LineBuffer(), lineBuffer);
        QCOMPARE(run.read.lines, QStringList());
    }
}

void TestLineDecoder::utf8SeenWhereverTheReadsWereCut_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("seen");

    const QByteArray outOfBand("#$#dns-org-mud-moo-simpleedit-content _data-tag: 42 ");
    for (const bool ready : {false, true}) {
        const char* const state = ready ? ", ready" : ", before Initialize";
        QTest::addRow("a shown line%s", state) << QByteArray("caf\xc3\xa9\r\n") << ready << true;
        QTest::addRow("Windows text only%s", state)
            << QByteArray("caf\xe9 \x80 \xc3(\r\n") << ready << false;
        QTest::addRow("an out-of-band line%s", state) << outOfBand + "caf\xc3\xa9\r\nok\r\n"
                                                      << ready << true;
        QTest::addRow("an out-of-band line in Windows text%s", state)
            << outOfBand + "caf\xe9\r\nok\r\n"
            << ready << false;
        QTest::addRow("an out-of-band line the bound completed%s", state)
            << outOfBand + "caf\xc3\xa9 " + QByteArray(LineDecoder::MaxLineLength, 'y') + "\r\n"
            << ready << true;
        QTest::addRow("a held start, then an out-of-band line%s", state)
            << QByteArray("#$#mcp x: \xe2\x82\xac\r\n") << ready << true;
        QTest::addRow("a held start, then a shown line%s", state)
            << QByteArray("#$\xc3\xa9\r\n") << ready << true;
        QTest::addRow("a character that shows nothing, then an out-of-band line%s", state)
            << QByteArray("\xc2\x85#$#mcp x: y\r\n") << ready << true;
    }
    // Before Initialize what came is shown, or held as out of band, without waiting for its end.
    QTest::newRow("an out-of-band line still coming") << outOfBand + "caf\xc3\xa9" << false << true;
    QTest::newRow("an out-of-band line still coming, its last character cut")
        << outOfBand + "caf\xc3" << false << false;
}

// Whether the server sent UTF-8 does not depend on how its bytes were cut into reads, and neither
// does anything else the decoder keeps or hands on.
void TestLineDecoder::utf8SeenWhereverTheReadsWereCut() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ready);
    QFETCH(bool, seen);
    Decoder whole(true);
    whole.feed(bytes, ready, false);
    QCOMPARE(whole.decoder.utf8Seen(), seen);
    const auto sameAsWhole = [&](const Decoder& run, const char* cut) {
        QVERIFY2(run.decoder.utf8Seen() == seen, cut);
        QCOMPARE(run.decoder.LineBuffer(), whole.decoder.LineBuffer());
        QVERIFY(run.decoder.style() == whole.decoder.style());
        QCOMPARE(run.sink.shownMarked(), whole.sink.shownMarked());
        QCOMPARE(run.read.lines, whole.read.lines);
    };
    Decoder byteByByte(true);
    byteByByte.feed(bytes, ready, true);
    sameAsWhole(byteByByte, "byte by byte");
    if (QTest::currentTestFailed()) {
        return;
    }
    // A long line is cut near its ends, where its start and the bound fall.
    constexpr qsizetype Near = 128;
    for (qsizetype at = 1; at < bytes.size();
         at = at == Near ? std::max(at, bytes.size() - Near) : at + 1) {
        Decoder halves(true);
        halves.feed(bytes.first(at), ready, false);
        halves.feed(bytes.sliced(at), ready, false);
        sameAsWhole(halves, qPrintable(QStringLiteral("cut after byte %1").arg(at)));
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

QTEST_GUILESS_MAIN(TestLineDecoder)
#include "tst_line_decoder.moc"
