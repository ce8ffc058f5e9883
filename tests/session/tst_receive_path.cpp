/*
 * Feeds server bytes to a receive path and checks the text, colours, events and held bytes that
 * come out. Most cases are table rows run twice, in whole events and one byte at a time, because
 * the result must not depend on where reads are cut. The ready flag passed with each feed selects
 * between two modes: before Initialize an open row is shown as it comes, afterwards text waits in
 * the line buffer for its line end. Tests about time call secondPassed or the lag meter's tick
 * themselves, so no real waiting is involved. A recorder stands in as the sink and keeps what the
 * path reports.
 */
#include <QRandomGenerator>
#include <QTest>

#include "receive_recorder.h"
#include "session/receive_path.h"

using namespace tavolin;
using tavolin::testing::ReceiveRecorder;

namespace {

// path is built from references to lag and sink, so it has to be declared after them. For the same
// reason a Run must stay where it was made: a moved or copied one would have a path still pointing
// into the first.
struct Run {
    LagMeter lag;
    ReceiveRecorder sink;
    ReceivePath path{lag, sink};
};

// ByteByByte is the hardest cut: every line end pair, escape sequence, marker and multi-byte
// character is split at each of its bytes, so the path has to carry all its state from one feed to
// the next.
enum class Chunking { Whole, ByteByByte };

void feedAll(Run& run, const QList<QByteArray>& pieces, bool ready, Chunking chunking) {
    for (const QByteArray& piece : pieces) {
        if (chunking == Chunking::Whole) {
            run.path.feed(piece, ready);
        } else {
            // The view points at the loop's own variable, which holds another byte on the next
            // turn. The path must therefore have copied whatever it holds back by the time feed
            // returns.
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
    void lineEnds_data();
    void lineEnds();
    void escapeSequences_data();
    void escapeSequences();
    void decodedText_data();
    void decodedText();
    void combiningMarksBounded_data();
    void combiningMarksBounded();
    void cutAnywhereGivesTheSame_data();
    void cutAnywhereGivesTheSame();
    void colours_data();
    void colours();
    void styleIsForgottenAtAReset();
    void utf8Seen_data();
    void utf8Seen();
    void outOfBandLines_data();
    void outOfBandLines();
    void quietSecondShowsAPrompt_data();
    void quietSecondShowsAPrompt();
    void quietSecondAfterTheSessionShowsWhatWaits();
    void lagAndReplies();
    void setUpAnswers_data();
    void setUpAnswers();
    void playerListRequestTakesTaggedLines();
    void playerListNamesKeepTheMarksBound();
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
    // A tab gives eight spaces wherever it stands, not the distance to the next tab stop: after
    // one letter a stop would be only seven columns away.
    QTest::newRow("tab becomes eight spaces")
        << QList<QByteArray>{"a\tb\r"} << true << QStringLiteral("a        b\r\n") << noEvents
        << QByteArray();
    QTest::newRow("a colour sequence is removed whole")
        << QList<QByteArray>{"\x1b[1mBold\r"} << true << QStringLiteral("Bold\r\n") << noEvents
        << QByteArray();
    // The three high bytes are no valid UTF-8 here and are read as Windows-1252: E9 is e acute, 80
    // the euro sign and FF y with diaeresis. The controls 07, 08 and 7F leave nothing, and a
    // backspace does not take back the character before it.
    QTest::newRow("bell, backspace and delete are dropped, Windows-1252 bytes are shown")
        << QList<QByteArray>{"caf\xe9\x80\xff\x07\x08\x7f!\r"} << true
        << QStringLiteral("caf\u00e9\u20ac\u00ff!\r\n") << noEvents << QByteArray();
    QTest::newRow("a line feed alone ends a line")
        << QList<QByteArray>{"one\ntwo\r"} << true << QStringLiteral("one\r\ntwo\r\n") << noEvents
        << QByteArray();
    // Only [on] gives an event; [off] is hidden without one. The lag is 0 because no reply was
    // owed and no second was ticked before the marker came.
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
    // The number and the name are read apart: "#here" gives 0, while the name after the blank is
    // still taken.
    QTest::newRow("room line whose number is not a number")
        << QList<QByteArray>{"[vyrt] #here The Void\r"} << true << QString()
        << QStringList{QStringLiteral("room 0 'The Void'")} << QByteArray();
    // These two rows need a MaxLineLength above 20000 and below 40000, so that 40000 bytes are cut
    // exactly once. A smaller bound would cut a second row and a larger one none; change the 40000
    // along with the bound if it leaves that range.
    QTest::newRow("a line without carriage return is cut at the bound")
        << QList<QByteArray>{repeated('x', 40000)} << true
        << QString(ReceivePath::MaxLineLength, QLatin1Char('x')) + QStringLiteral("\r\n")
        << noEvents << repeated('x', 40000 - ReceivePath::MaxLineLength);
    // The bound counts the whole open row, also the part already shown. The rest after the cut is
    // shown at once on the next row, so unlike in the row above nothing is left in the buffer.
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
        // The buffer is compared as well as the text, since bytes that were lost and bytes that
        // still wait look the same on the screen.
        QCOMPARE(run.path.LineBuffer(), lineBuffer);
    }
}

namespace {

// The table every kind of server text shares: events as they arrive, the session state, what is
// shown (line ends as CR LF) and what waits for the next event.
void addShownColumns() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("lineBuffer");
}

// Feeds the row's events whole and byte by byte; both must show the same.
void checkShown() {
    // QFETCH finds the row of the test function that is running, so this works from a helper. A
    // failing QCOMPARE returns only from this helper, though, so a test function that does more
    // after the call would go on past the failure.
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, ready);
    QFETCH(QString, shown);
    QFETCH(QByteArray, lineBuffer);
    for (Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        Run run;
        feedAll(run, pieces, ready, chunking);
        QCOMPARE(run.sink.shown, shown);
        // Rows of these tables must cause no event at all. Text with markers or room lines belongs
        // in lines(), which has a column for events.
        QCOMPARE(run.sink.events, QStringList());
        QCOMPARE(run.path.LineBuffer(), lineBuffer);
    }
}

// Rows for both session states: the same text completed by line ends shows the same.
void addBothStates(const char* name, const QList<QByteArray>& pieces, const QString& shown) {
    // Both rows expect an empty buffer and the same text, so the pieces must finish with a line
    // end. Text left open would be held in one state and shown in the other; such cases get rows
    // of their own.
    QTest::addRow("%s, ready", name) << pieces << true << shown << QByteArray();
    QTest::addRow("%s, before Initialize", name) << pieces << false << shown << QByteArray();
}

}  // namespace

void TestReceivePath::lineEnds_data() {
    addShownColumns();
    const QString two = QStringLiteral("one\r\ntwo\r\n");
    const QString twoAndEmpty = QStringLiteral("one\r\n\r\ntwo\r\n");
    addBothStates("LF", {"one\ntwo\n"}, two);
    addBothStates("CR", {"one\rtwo\r"}, two);
    addBothStates("CR LF", {"one\r\ntwo\r\n"}, two);
    addBothStates("LF CR", {"one\n\rtwo\n\r"}, two);
    // Two different line end bytes in a row make one line end, two equal ones make two. The later
    // "LF CR LF" follows from this: LF and CR pair up, and the last LF stands alone and gives the
    // empty row.
    addBothStates("CR CR is two line ends", {"one\r\rtwo\r"}, twoAndEmpty);
    addBothStates("LF LF is two line ends", {"one\n\ntwo\n"}, twoAndEmpty);
    addBothStates("CR LF CR LF is two line ends", {"one\r\n\r\ntwo\r\n"}, twoAndEmpty);
    addBothStates("LF CR LF is two line ends", {"one\n\r\ntwo\r\n"}, twoAndEmpty);
    // Traced: LF ends a, CR LF ends b, LF CR ends c, CR ends d and CR LF ends e. The last LF
    // follows a finished pair, so it ends an empty row.
    addBothStates("mixed", {"a\nb\r\nc\n\rd\re\r\n\n"},
                  QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\n\r\n"));
    // The row is shown at its CR, before anyone can know whether an LF follows. The path must
    // remember that CR into the next read and swallow the LF there, or an empty row would appear
    // between the two lines.
    addBothStates("CR LF split across reads", {"one\r", "\ntwo\r", "\n"}, two);
    addBothStates("LF CR split across reads", {"one\n", "\rtwo\n", "\r"}, two);
    addBothStates("banner line ending in a lone LF", {"- - - - -\nTown Square\r\n"},
                  QStringLiteral("- - - - -\r\nTown Square\r\n"));
    addBothStates("a pair stays one across colour and dropped bytes",
                  {"red\x1b[31m\r\x1b[0m\x07\ntext\r\n"}, QStringLiteral("red\r\ntext\r\n"));
    // Unlike a colour or a bell, a tab puts text on the row. The LF after it thus no longer
    // belongs to the CR and ends a second row, made of the eight spaces.
    addBothStates("a tab between CR and LF parts them", {"a\r\t\n"},
                  QStringLiteral("a\r\n        \r\n"));
    QTest::newRow("before Initialize text after a lone LF is shown at once")
        << QList<QByteArray>{"Welcome\nlogin: "} << false << QStringLiteral("Welcome\r\nlogin: ")
        << QByteArray();
    QTest::newRow("after Initialize text after a lone LF waits")
        << QList<QByteArray>{"Welcome\nlogin: "} << true << QStringLiteral("Welcome\r\n")
        << QByteArray("login: ");
}

void TestReceivePath::lineEnds() {
    checkShown();
}

void TestReceivePath::escapeSequences_data() {
    addShownColumns();
    addBothStates("bold and colours", {"\x1b[1;31mRed\x1b[0m plain \x1b[38;5;208mor\x1b[m\r\n"},
                  QStringLiteral("Red plain or\r\n"));
    addBothStates("24-bit colour", {"\x1b[38;2;255;128;0mX\x1b[48;2;0;0;0mY\r\n"},
                  QStringLiteral("XY\r\n"));
    // The last ESC stands apart from "7E" because a hex escape in C++ takes every hex digit that
    // follows; written together, the compiler would read one overlong number. Other literals here
    // are split before letters from a to f for the same reason. In ESC ( B the B belongs to the
    // sequence, so the C is the first text after it.
    addBothStates("cursor moves, private modes, intermediates and two-byte sequences",
                  {"\x1b[2J\x1b[H\x1b[?25lA\x1b[1 qB\x1b(BC\x1b=D\x1b"
                   "7E\r\n"},
                  QStringLiteral("ABCDE\r\n"));
    addBothStates("window title ended by BEL", {"\x1b]0;My MUCK\x07Hi\r\n"},
                  QStringLiteral("Hi\r\n"));
    addBothStates("window title ended by ESC backslash", {"\x1b]2;Title\x1b\\Hi\r\n"},
                  QStringLiteral("Hi\r\n"));
    // The ESC that breaks off the title is not used up by it: it starts the bold sequence, which
    // would otherwise show as "[1m".
    addBothStates("ESC within a title begins a new sequence", {"\x1b]0;T\x1b[1mHi\r\n"},
                  QStringLiteral("Hi\r\n"));
    addBothStates("colour split across reads", {"A\x1b", "[1", ";3", "1m", "B\r\n"},
                  QStringLiteral("AB\r\n"));
    addBothStates("title split across reads", {"\x1b]0;Ti", "tle\x1b", "\\Hi\r\n"},
                  QStringLiteral("Hi\r\n"));
    addBothStates("a lone ESC before a line end", {"one\x1b\r\ntwo\r\n"},
                  QStringLiteral("one\r\ntwo\r\n"));
    // The title's text is dropped but its line end still counts, so an empty row comes before
    // "next". Without this, a title that is never closed could swallow the lines after it.
    addBothStates("an unfinished title ends at a line end", {"\x1b]0;title\r\nnext\r\n"},
                  QStringLiteral("\r\nnext\r\n"));
    // The byte that breaks the sequence off is kept as text, here E9 shown as e acute. Only what
    // had been taken as part of the sequence, ESC [ 1, is lost.
    addBothStates("a byte that cannot be in a sequence ends it",
                  {"a\x1b[1\xe9"
                   "b\r\n"},
                  QStringLiteral("a\u00e9b\r\n"));
    // ESC and "[" count against the bound: 62 parameter bytes are taken, the rest is text.
    addBothStates("an endless control sequence is dropped at its bound",
                  {"\x1b[" + QByteArray(70, '1') + "text\r\n"},
                  QString(8, QLatin1Char('1')) + QStringLiteral("text\r\n"));
    // ESC ] 0 ; are four bytes and 508 letters fill the sequence up to 512. The other 92 of the
    // 600 letters come out as text.
    addBothStates("an endless title is dropped at its bound",
                  {"\x1b]0;" + QByteArray(600, 'a') + "\r\n"},
                  QString(600 - 508, QLatin1Char('a')) + QStringLiteral("\r\n"));
    // The cuts fall after "1" and right after the second ESC. In this state text goes out as it
    // comes, so a half-read sequence must be held back until its final byte is there.
    QTest::newRow("before Initialize a sequence never shows, even split")
        << QList<QByteArray>{"\x1b[1", "mlog", "\x1b", "[0min: "} << false
        << QStringLiteral("login: ") << QByteArray();
}

void TestReceivePath::escapeSequences() {
    checkShown();
}

void TestReceivePath::decodedText_data() {
    addShownColumns();
    addBothStates("UTF-8 accents and a symbol", {"Caf\xc3\xa9 na\xc3\xafve \xe2\x98\x83\r\n"},
                  QStringLiteral("Caf\u00e9 na\u00efve \u2603\r\n"));
    addBothStates(
        "emoji outside the basic plane, with a skin tone and joined",
        {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\r"},
        QStringLiteral("\U0001f44d\U0001f3fd \U0001f468\u200d\U0001f469\r\n"));
    addBothStates("a combining accent stays after its letter", {"Cafe\xcc\x81\n"},
                  QStringLiteral("Cafe\u0301\r\n"));
    addBothStates("Windows-1252 accents and quotes", {"caf\xe9 \x93quoted\x94 \x80 5\r\n"},
                  QStringLiteral("caf\u00e9 \u201cquoted\u201d \u20ac 5\r\n"));
    // E2 98 starts a three-byte character, but CR cannot continue it. Both bytes then fall back to
    // Windows-1252, as a circumflex and a small tilde; neither is dropped or replaced by a
    // question mark.
    addBothStates("a truncated UTF-8 character at a line end is Windows-1252", {"a\xe2\x98\r\n"},
                  QStringLiteral("a\u00e2\u02dc\r\n"));
    // C0 AF would be a long form of the slash and ED A0 80 the surrogate D800; UTF-8 allows
    // neither. Each of the five bytes is therefore read alone as Windows-1252.
    addBothStates("overlong forms and surrogates are not UTF-8", {"\xc0\xaf\xed\xa0\x80\r"},
                  QStringLiteral("\u00c0\u00af\u00ed\u00a0\u20ac\r\n"));
    // C2 85 is the control character U+0085 in UTF-8. The five bytes after c have no character in
    // Windows-1252, so they vanish too, while the E9 after them is shown.
    addBothStates("control characters of both character sets are dropped",
                  {"a\xc2\x85"
                   "b\r\n"
                   "c\x81\x8d\x8f\x90\x9d"
                   "d\xe9\r\n"},
                  QStringLiteral("ab\r\ncd\u00e9\r\n"));
    // Text is read a sequence at a time, in completed lines and as it comes: the characters a
    // server left whole stay UTF-8 beside the bytes of ones it broke (Fuzzball 7 drops 0x98 0x83
    // of a snowman, E2 98 83) and beside Windows-1252.
    QTest::newRow("UTF-8 beside Windows-1252, ready")
        << QList<QByteArray>{"Caf\xc3\xa9 \xe9\r\n"} << true
        << QStringLiteral("Caf\u00e9 \u00e9\r\n") << QByteArray();
    QTest::newRow("UTF-8 beside Windows-1252, before Initialize")
        << QList<QByteArray>{"Caf\xc3\xa9 \xe9\r\n"} << false
        << QStringLiteral("Caf\u00e9 \u00e9\r\n") << QByteArray();
    // The E2 is followed by a quotation mark, so it is read alone and the mark is kept. The accent
    // earlier on the line stays UTF-8: one broken character does not change how the rest of the
    // line is read.
    QTest::newRow("UTF-8 beside a character the server broke, ready")
        << QList<QByteArray>{"\"Caf\xc3\xa9 \xe2\"\r\n"} << true
        << QStringLiteral("\"Caf\u00e9 \u00e2\"\r\n") << QByteArray();
    // What the box's document takes for its own (line and paragraph separators, the
    // noncharacters of its frames) is dropped as control characters are.
    for (const bool ready : {false, true}) {
        // In order the bytes are U+2029, U+2028, U+FDD0, U+FFFE and U+1FFFF, each between two
        // letters, so a dropped neighbour would show as a gap in "abcdef".
        QTest::addRow("separators and noncharacters dropped, %s", ready ? "ready" : "not ready")
            << QList<QByteArray>{"a\xe2\x80\xa9" "b\xe2\x80\xa8" "c\xef\xb7\x90" "d\xef\xbf\xbe"
                                 "e\xf0\x9f\xbf\xbf" "f\r\n"}
            << ready << QStringLiteral("abcdef\r\n") << QByteArray();
    }
    QTest::newRow("a character split across reads before Initialize is shown whole")
        << QList<QByteArray>{"Caf\xc3", "\xa9!", "\xf0\x9f", "\x91", "\x8d"} << false
        << QStringLiteral("Caf\u00e9!\U0001f44d") << QByteArray();
    // Only the two bytes of the unfinished character are held; the text before them is shown at
    // once.
    QTest::newRow("the start of a character waits for the rest before Initialize")
        << QList<QByteArray>{"ok \xe2\x98"} << false << QStringLiteral("ok ")
        << QByteArray("\xe2\x98");
    // The x cannot continue the character, so the two held bytes are released as Windows-1252
    // ahead of it. Their order with the new text has to be kept.
    QTest::newRow("a held start that proves invalid is Windows-1252")
        << QList<QByteArray>{"\xe2\x98", "x"} << false << QStringLiteral("\u00e2\u02dcx")
        << QByteArray();
    const QByteArray nearlyFull = repeated('x', ReceivePath::MaxLineLength - 1);
    for (const bool ready : {true, false}) {
        // One byte of room is left and the accented letter needs two. The cut is made before it,
        // at MaxLineLength - 1 bytes, since halving it would turn one letter into two Windows-1252
        // characters on different rows.
        QTest::addRow("a character at the line length bound goes whole to the next row, %s",
                      ready ? "ready" : "before Initialize")
            << QList<QByteArray>{nearlyFull + "\xc3\xa9\r"} << ready
            << QString::fromLatin1(nearlyFull) + QStringLiteral("\r\n\u00e9\r\n") << QByteArray();
    }
}

void TestReceivePath::decodedText() {
    checkShown();
}

namespace {

// An acute accent: U+0301, two bytes in UTF-8.
QByteArray accents(qsizetype count) {
    return QByteArray("\xcc\x81").repeated(count);
}

QString shownAccents(qsizetype count) {
    return QStringLiteral("\u0301").repeated(count);
}

}  // namespace

void TestReceivePath::combiningMarksBounded_data() {
    addShownColumns();
    // The expected text follows MaxCombiningMarks, but the inputs and several splits below, such
    // as three and then one, are worked out for a bound of four. playerListNamesKeepTheMarksBound
    // writes the 4 out as well.
    const QString four = shownAccents(ReceivePath::MaxCombiningMarks);
    addBothStates("a letter keeps four accents, the rest are dropped",
                  {"a" + accents(16000) + "\r\n"},
                  QStringLiteral("a") + four + QStringLiteral("\r\n"));
    addBothStates(
        "each letter keeps its own", {"a" + accents(6) + "b" + accents(6) + "c\r\n"},
        QStringLiteral("a") + four + QStringLiteral("b") + four + QStringLiteral("c\r\n"));
    addBothStates("accents of a few are kept whole", {"e\xcc\x81\xcc\x82 o\xcc\x88\r\n"},
                  QStringLiteral("e\u0301\u0302 o\u0308\r\n"));
    // Non-spacing, enclosing and spacing marks, in two, three and four bytes.
    addBothStates("every kind of mark counts",
                  {"e\xcc\x81\xe2\x83\x9d\xe0\xa4\x83\xf0\x9d\x85\xa7\xcc\x82!\r\n"},
                  QStringLiteral("e\u0301\u20dd\u0903\U0001d167!\r\n"));
    // The joiner is shown but does not start a new character: three accents before it leave room
    // for one of the three after it.
    addBothStates("a joiner between them leaves them on the letter",
                  {"a" + accents(3) + "\xe2\x80\x8d" + accents(3) + "\r\n"},
                  QStringLiteral("a") + shownAccents(3) + QStringLiteral("\u200d") +
                      shownAccents(1) + QStringLiteral("\r\n"));
    // C2 85 and 81 show nothing, so they must not reset the count either. Of the three accents
    // after them one is kept, which makes four in a row.
    addBothStates("so does a character that shows nothing",
                  {"a" + accents(3) + "\xc2\x85\x81" + accents(3) + "\r\n"},
                  QStringLiteral("a") + four + QStringLiteral("\r\n"));
    // E9 could start a three-byte character, but CC does not continue it, so it becomes a letter
    // of its own and the count starts again at zero.
    addBothStates(
        "a Windows-1252 letter begins a character of its own",
        {"a" + accents(5) + "\xe9" + accents(5) + "\r\n"},
        QStringLiteral("a") + four + QStringLiteral("\u00e9") + four + QStringLiteral("\r\n"));
    // Marks with no letter before them are bounded too: four of six are kept on each row, and the
    // line end sets the count back.
    addBothStates("marks at the start of a line, a line end begins anew",
                  {accents(6) + "\r\n" + accents(6) + "\r\n"},
                  four + QStringLiteral("\r\n") + four + QStringLiteral("\r\n"));
    // All four cuts fall between CC and 81, inside an accent. There are six accents in all; the
    // held first byte and the count so far must both survive each cut for exactly four to be kept.
    addBothStates("accents split across reads count the same",
                  {"a\xcc", "\x81\xcc\x81\xcc", "\x81\xcc\x81\xcc", "\x81\xcc",
                   "\x81"
                   "b\r\n"},
                  QStringLiteral("a") + four + QStringLiteral("b\r\n"));
    // Two and two accents fill the bound. The next one has a colour reset between its two bytes
    // and is still read as one accent, the fifth, so it and the two after it are dropped.
    addBothStates(
        "escape sequences between them leave them on the letter",
        {"a" + accents(2) + "\x1b[1m" + accents(2) + "\xcc\x1b[0m\x81" + accents(2) + "\r\n"},
        QStringLiteral("a") + four + QStringLiteral("\r\n"));
    // Dropped marks take no room under the line length bound.
    const QByteArray nearlyFull = repeated('x', ReceivePath::MaxLineLength - 20);
    // The hundred accents are 200 bytes and would overrun the 20 bytes left on the row. Only the
    // four kept ones count: letter, eight bytes of accents and b take 10 of the 20.
    addBothStates(
        "dropped accents leave the line whole", {nearlyFull + "a" + accents(100) + "b\r\n"},
        QString::fromLatin1(nearlyFull) + QStringLiteral("a") + four + QStringLiteral("b\r\n"));
    // The row the bound cut ends in a letter and two of its accents; the next row goes on with
    // the accents that letter may still take.
    const QByteArray cutAfterTwo = repeated('x', ReceivePath::MaxLineLength - 5);
    // The a takes one byte and two accents take four, which fills the last five bytes of the row
    // exactly. The letter has used two of its four marks, so two of the five remaining accents
    // open the next row and three are dropped.
    addBothStates("the accents after a cut row are still its last letter's",
                  {cutAfterTwo + "a" + accents(2) + accents(5) + "\r\n"},
                  QString::fromLatin1(cutAfterTwo) + QStringLiteral("a") + shownAccents(2) +
                      QStringLiteral("\r\n") + shownAccents(2) + QStringLiteral("\r\n"));
    // Here the letter and its first three accents have already been shown when the next event
    // comes. The count must outlive the showing: one of the next three is kept, then b starts anew
    // and keeps four of its six.
    QTest::newRow("before Initialize the accents that follow a shown letter count with it")
        << QList<QByteArray>{"a" + accents(3), accents(3) + "b", accents(6)} << false
        << QStringLiteral("a") + four + QStringLiteral("b") + four << QByteArray();
}

// Fed whole and byte by byte: the marks past the bound on a character are dropped before the text
// is shown, and the same ones however the reads were cut.
void TestReceivePath::combiningMarksBounded() {
    checkShown();
}

void TestReceivePath::cutAnywhereGivesTheSame_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ready");
    const auto both = [](const char* name, const QByteArray& bytes) {
        QTest::addRow("%s, ready", name) << bytes << true;
        QTest::addRow("%s, before Initialize", name) << bytes << false;
    };
    // The bytes a fuzzer found: a byte that shows nothing, and "#", which may begin an
    // out-of-band line and is held.
    both("a byte that shows nothing before a held #", "\x81#");
    both("a control character before a held #$", "\xc2\x85#$");
    both("a byte that shows nothing before an out-of-band line", "\x81#$#mcp x");
    both("coloured bytes that show nothing before a held #", "\x1b[31m\x81\x1b[32m\x8d#");
    // Seven accents on one letter, with a colour change after the third and after the sixth, and
    // the last one split by a reset. Cutting this at every place crosses the mark count, the style
    // and the half-read character with each other.
    const QByteArray colouredAccents =
        "\x1b[31ma" + accents(3) + "\x1b[32m" + accents(3) + "\xcc\x1b[0m\x81";
    both("accents and colour split anywhere",
         colouredAccents + "b" + accents(6) + "\r\n#" + accents(5) + "\xe9\x81#");
}

// The bytes fed whole, and cut in two at every place and in three at every pair of places: the
// same text is shown in the same colours, and the same bytes are held for what comes next, also
// after two quiet seconds.
void TestReceivePath::cutAnywhereGivesTheSame() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ready);
    const auto feed = [ready](const QList<QByteArrayView>& pieces) {
        // The run lives on the heap so that it can be returned without moving it; its path refers
        // to the lag meter and sink beside it.
        auto run = std::make_unique<Run>();
        for (const QByteArrayView piece : pieces) {
            run->path.feed(piece, ready);
        }
        // What is held has to be copied before the seconds pass, because before Initialize a quiet
        // second may show the held row and empty the buffer.
        const QByteArray held = run->path.LineBuffer();
        // The first call closes the second in which the bytes came and is not quiet; the second
        // call is the first quiet one. With only one call a held "#" would never be released here.
        run->path.secondPassed(ready);
        run->path.secondPassed(ready);
        return std::pair{std::move(run), held};
    };
    const auto [whole, wholeHeld] = feed({bytes});
    const QByteArrayView all(bytes);
    for (qsizetype first = 0; first <= all.size(); ++first) {
        // Starting at first, and letting first be 0, also yields empty pieces, so cuts in two are
        // covered and feeding nothing must change nothing. For n bytes this makes (n + 1)(n + 2) /
        // 2 runs, 6 for a row of two bytes; keep the rows short.
        for (qsizetype second = first; second <= all.size(); ++second) {
            const auto [pieces, held] =
                feed({all.first(first), all.sliced(first, second - first), all.sliced(second)});
            QCOMPARE(held, wholeHeld);
            QCOMPARE(pieces->sink.shownMarked(), whole->sink.shownMarked());
            QCOMPARE(pieces->path.LineBuffer(), whole->path.LineBuffer());
        }
    }
}

void TestReceivePath::colours_data() {
    // What is shown, each stretch of text in a style marked as in "{fg1 bold}red{} plain".
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("marked");
    const auto both = [](const char* name, const QList<QByteArray>& pieces, const QString& marked) {
        QTest::addRow("%s, ready", name) << pieces << true << marked;
        QTest::addRow("%s, before Initialize", name) << pieces << false << marked;
    };
    both("a colour and its reset", {"\x1b[31mred\x1b[0m plain\r\n"},
         QStringLiteral("{fg1}red{} plain\r\n"));
    // Bright colours are numbered 8 above the plain ones, so 91 is fg9. 22 takes away only bold
    // and 39 only the colour; a change of style closes the stretch with {} and opens the next one.
    both("bold and bright, each turned off alone", {"\x1b[1;91mhot\x1b[22m warm\x1b[39m done\r\n"},
         QStringLiteral("{fg9 bold}hot{}{fg9} warm{} done\r\n"));
    both("backgrounds", {"\x1b[44;97mX\x1b[49mY\x1b[100mZ\x1b[m\r\n"},
         QStringLiteral("{fg15 bg4}X{}{fg15}Y{}{fg15 bg8}Z{}\r\n"));
    // 196, 21 and 244 lie past the first sixteen and are mapped to 9, 4 and 8, while 3 is one of
    // the sixteen and stays. The background set before c goes on under d, since only the
    // foreground changes there.
    both("256 colours take the nearest of the sixteen",
         {"\x1b[38;5;196ma\x1b[38;5;21mb\x1b[48;5;244mc\x1b[38;5;3md\r\n"},
         QStringLiteral("{fg9}a{}{fg4}b{}{fg4 bg8}c{}{fg3 bg8}d{}\r\n"));
    // With colons the colour may come after an empty field, as in 38:2::255:0:0, or straight after
    // the 2; both spellings must give the same result. The pure red becomes 9 and the 205 green
    // becomes 2.
    both("24-bit colours, also written with colons",
         {"\x1b[38;2;0;205;0ma\x1b[38:2::255:0:0mb\x1b[38:2:255:255:255mc\x1b[48:5:1md\r\n"},
         QStringLiteral("{fg2}a{}{fg9}b{}{fg15}c{}{fg15 bg1}d{}\r\n"));
    both("underline and inverse", {"\x1b[4mu\x1b[24;7mi\x1b[27mn\r\n"},
         QStringLiteral("{ul}u{}{inv}i{}n\r\n"));
    // In "[;32m" the missing first parameter counts as 0, a reset. Red and bold are therefore gone
    // before green is set, and b is only green.
    both("an empty parameter resets", {"\x1b[1;31ma\x1b[;32mb\x1b[mc\r\n"},
         QStringLiteral("{fg1 bold}a{}{fg2}b{}c\r\n"));
    both("the style goes on across lines until reset",
         {"\x1b[32mone\r\n\r\ntwo\x1b[0m\r\nthree\r\n"},
         QStringLiteral("{fg2}one{}\r\n\r\n{fg2}two{}\r\nthree\r\n"));
    both("sequences split across reads", {"A\x1b", "[3", "1;", "1m", "B\x1b[", "0", "mC\r\n"},
         QStringLiteral("A{fg1 bold}B{}C\r\n"));
    both("UTF-8 text", {"Caf\xc3\xa9 \x1b[33mna\xc3\xafve\x1b[0m \xe2\x98\x83\r\n"},
         QStringLiteral("Caf\u00e9 {fg3}na\u00efve{} \u2603\r\n"));
    both("Windows-1252 text", {"caf\xe9 \x1b[35m\x93q\x94\x1b[0m!\r\n"},
         QStringLiteral("caf\u00e9 {fg5}\u201cq\u201d{}!\r\n"));
    both("a character outside the basic plane", {"\x1b[36m\xf0\x9f\x91\x8d\x1b[0mx\r\n"},
         QStringLiteral("{fg6}\U0001f44d{}x\r\n"));
    // The accent's first byte came before the colour, so the whole letter keeps the old style and
    // red begins at x. The style of a character must be the one in force at its first byte.
    both("a sequence inside a UTF-8 character takes effect after it", {"\xc3\x1b[31m\xa9x\r\n"},
         QStringLiteral("\u00e9{fg1}x{}\r\n"));
    both("control characters dropped inside coloured text",
         {"\x1b[31ma\x07\xc2\x85"
          "b\x1b[0m\r\n"},
         QStringLiteral("{fg1}ab{}\r\n"));
    // Traced: 38;5 without an index does nothing, and index 300 is out of range but the 1 after it
    // still sets bold. The short 38;2;1;2 leaves C bold. 99 is skipped and 4 underlines, 38:5 does
    // nothing, and in 38;9;32 the green still applies. A bad colour must not take the parameters
    // behind it along.
    both("malformed and unknown parameters pass, the rest apply",
         {"\x1b[38;5mA\x1b[38;5;300;1mB\x1b[38;2;1;2mC\x1b[99;4mD\x1b[38:5mE\x1b[38;9;32mF\r\n"},
         QStringLiteral("A{bold}BC{}{bold ul}DE{}{fg2 bold ul}F{}\r\n"));
    // All three end in m like a colour sequence, but the ? and > in front or the blank before the
    // m give them another meaning. Read as styles, the 1 and the 4 would turn on bold and
    // underline.
    both("private sequences and intermediates ending in m are no style",
         {"\x1b[?1m\x1b[>4;2mA\x1b[1 mB\r\n"}, QStringLiteral("AB\r\n"));
    both("a sequence a line end cuts sets nothing", {"\x1b[31\r\nA\r\n"},
         QStringLiteral("\r\nA\r\n"));
    // ESC [, 59 zeros and "31m" are 64 bytes, the most a sequence may have, and the leading zeros
    // leave the number 31. In the next row ESC [ and 62 digits already fill the 64, so the m is
    // text.
    both("a sequence at its bound still sets the style",
         {"\x1b[" + QByteArray(59, '0') + "31mA\r\n"}, QStringLiteral("{fg1}A{}\r\n"));
    both("a sequence past its bound sets nothing", {"\x1b[" + QByteArray(62, '1') + "mA\r\n"},
         QStringLiteral("mA\r\n"));
    // Green is set before the hidden line and bold inside it, and both show on the next line.
    // Hiding a line drops its text only; its style changes still count.
    both("an out-of-band line passes its colour on", {"\x1b[32m#$#mcp x\x1b[1m\r\ngreen\r\n"},
         QStringLiteral("{fg2 bold}green{}\r\n"));
    // The two letters past the bound go to a new row, where the style must be opened again: runs
    // belong to one row's text.
    both("a coloured line cut at the bound goes on in its colour",
         {"\x1b[31m" + repeated('x', ReceivePath::MaxLineLength + 2) + "\r\n"},
         QStringLiteral("{fg1}") + QString(ReceivePath::MaxLineLength, QLatin1Char('x')) +
             QStringLiteral("{}\r\n{fg1}xx{}\r\n"));
    // Two accents are kept in red and two of the four green ones, so green starts at the third
    // accent. Run positions must count the text that is shown, not the bytes received, or b would
    // be coloured from the wrong place.
    both("dropped accents take no room in the colours",
         {"\x1b[31ma" + accents(2) + "\x1b[32m" + accents(4) + "b\r\n"},
         QStringLiteral("{fg1}a\u0301\u0301{}{fg2}\u0301\u0301b{}\r\n"));
    // The fifth accent is dropped and red begins inside it. The next two are dropped as well, so
    // the first red text is b, whose own green accents are then counted from zero.
    both("a colour inside a dropped accent begins after it",
         {"a" + accents(4) + "\xcc\x1b[31m\x81" + accents(2) + "b\x1b[32m" + accents(5) + "\r\n"},
         QStringLiteral("a") + shownAccents(4) + QStringLiteral("{fg1}b{}{fg2}") + shownAccents(4) +
             QStringLiteral("{}\r\n"));
    // "log" and "in: " arrive in two events but are marked as one red stretch, so cutting a read
    // does not show in the expected text.
    QTest::newRow("text shown as it comes keeps its colour, before Initialize")
        << QList<QByteArray>{"\x1b[31mlog", "in: \x1b[0m", "x"} << false
        << QStringLiteral("{fg1}login: {}x");
    QTest::newRow("a hidden marker line passes its colour on, ready")
        << QList<QByteArray>{"\x1b[31m[on]\r\nred\r\n"} << true << QStringLiteral("{fg1}red{}\r\n");
}

// Fed whole and byte by byte, with colours on and off: the same runs, and the same text.
void TestReceivePath::colours() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, ready);
    QFETCH(QString, marked);
    for (Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        Run run;
        feedAll(run, pieces, ready, chunking);
        QCOMPARE(run.sink.shownMarked(), marked);
        // A run reaching past its text would colour characters that do not exist. The marked text
        // alone might not reveal that, so the end of the last run is checked for each piece shown.
        for (const ReceiveRecorder::Shown& shown : run.sink.shows) {
            QVERIFY(shown.runs.isEmpty() || shown.runs.back().end() <= shown.text.size());
        }

        Run plain;
        // Colours are switched off before the first byte. Sequences must still be taken out, so
        // the text stays equal to the coloured run's while no styled run is reported.
        plain.path.setColours(false);
        feedAll(plain, pieces, ready, chunking);
        QCOMPARE(plain.sink.shown, run.sink.shown);
        QCOMPARE(plain.sink.styledRuns, 0);
    }
}

void TestReceivePath::styleIsForgottenAtAReset() {
    Run run;
    // "still " has no line end yet and waits when the style is reset. It keeps the red and bold it
    // arrived in; only what is fed after the reset is plain.
    run.path.feed("\x1b[1;31mred\r\nstill ", true);
    run.path.resetStyle();
    run.path.feed("plain\r\n", true);
    QCOMPARE(run.sink.shownMarked(),
             QStringLiteral("{fg1 bold}red{}\r\n{fg1 bold}still {}plain\r\n"));
    QVERIFY(run.path.style().isDefault());
}

void TestReceivePath::utf8Seen_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("seen");
    for (const bool ready : {true, false}) {
        const char* state = ready ? "ready" : "before Initialize";
        QTest::addRow("plain ASCII, %s", state) << QByteArray("hello\r\n") << ready << false;
        QTest::addRow("Windows-1252, %s", state) << QByteArray("caf\xe9\r\n") << ready << false;
        QTest::addRow("UTF-8, %s", state) << QByteArray("caf\xc3\xa9\r\n") << ready << true;
        // C3 opens a two-byte character but CR follows, so it is read as Windows-1252. A first
        // byte alone is no sign of UTF-8; a whole character is needed.
        QTest::addRow("a lone start of a character, %s", state)
            << QByteArray("caf\xc3\r\n") << ready << false;
    }
}

void TestReceivePath::utf8Seen() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ready);
    QFETCH(bool, seen);
    for (Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        Run run;
        feedAll(run, {bytes}, ready, chunking);
        QCOMPARE(run.path.utf8Seen(), seen);
        run.path.resetUtf8Seen();
        QVERIFY(!run.path.utf8Seen());
    }
}

void TestReceivePath::outOfBandLines_data() {
    addShownColumns();
    const QByteArray offer = "#$#mcp version: \"2.1\" to: \"2.1\"";
    addBothStates("the MCP offer as the first line", {offer + "\r\nWelcome\r\n"},
                  QStringLiteral("Welcome\r\n"));
    addBothStates("the MCP offer ending in LF", {offer + "\nWelcome\r\n"},
                  QStringLiteral("Welcome\r\n"));
    addBothStates("an MCP line behind a colour sequence", {"\x1b[0m#$#mcp-negotiate-end\r\nok\r\n"},
                  QStringLiteral("ok\r\n"));
    // The last cut falls between the CR and LF of the hidden line. That LF must be swallowed with
    // it, or the hidden message would leave an empty row behind.
    addBothStates("the MCP offer in pieces", {"#", "$", "#mcp version", ": \"2.1\"\r", "\nok\r\n"},
                  QStringLiteral("ok\r\n"));
    addBothStates("an MCP line behind a control character that shows nothing",
                  {"\xc2\x85#$#mcp-negotiate-end\r\nok\r\n"}, QStringLiteral("ok\r\n"));
    addBothStates("#$# inside a line is text", {"say #$#hi\r\n"}, QStringLiteral("say #$#hi\r\n"));
    addBothStates("a line of only #$ is text", {"#$\r\n"}, QStringLiteral("#$\r\n"));
    QTest::newRow("before Initialize a row beginning with # waits for its third character")
        << QList<QByteArray>{"#$"} << false << QString() << QByteArray("#$");
    // The # and $ are held until the x rules a message out, then all of it is shown together, with
    // nothing lost or shown twice.
    QTest::newRow("before Initialize it is shown once it cannot be out of band")
        << QList<QByteArray>{"#", "$", "x is text"} << false << QStringLiteral("#$x is text")
        << QByteArray();
    // Only the start of a row can begin a message. Here "login" is already shown on the row, so
    // the # is not held.
    QTest::newRow("before Initialize # later in the open row is shown at once")
        << QList<QByteArray>{"login", "#"} << false << QStringLiteral("login#") << QByteArray();
    QTest::newRow("before Initialize the MCP offer and the prompt after it")
        << QList<QByteArray>{offer + "\r\n", "login: "} << false << QStringLiteral("login: ")
        << QByteArray();
    // A message name follows "#$#" at once; anything else is no message.
    addBothStates("a line of #$# and a blank is text", {"#$# menu\r\n"},
                  QStringLiteral("#$# menu\r\n"));
    addBothStates("a line of only #$# is text", {"#$#\r\n"}, QStringLiteral("#$#\r\n"));
    // After #$# a * or a : also begins a message, not just a letter. Testing for letters alone
    // would show these lines as text.
    addBothStates("the lines of an MCP value of several lines",
                  {"#$#* 12 text: hi\r\n#$#: 12\r\nok\r\n"}, QStringLiteral("ok\r\n"));
    QTest::newRow("before Initialize a prompt of #$# and a blank is shown at once")
        << QList<QByteArray>{"#$# menu"} << false << QStringLiteral("#$# menu") << QByteArray();
    QTest::newRow("before Initialize the same in pieces")
        << QList<QByteArray>{"#", "$", "#", " menu"} << false << QStringLiteral("#$# menu")
        << QByteArray();
    QTest::newRow("before Initialize an MCP message is held to its end")
        << QList<QByteArray>{"#$#mcp-negotiate-can"} << false << QString()
        << QByteArray("#$#mcp-negotiate-can");
}

void TestReceivePath::outOfBandLines() {
    checkShown();
}

void TestReceivePath::quietSecondShowsAPrompt_data() {
    // Each piece is one received-data event; an empty one stands for a second passing.
    addShownColumns();
    QTest::newRow("a prompt of #")
        << QList<QByteArray>{"#", "", ""} << false << QStringLiteral("#") << QByteArray();
    QTest::newRow("a prompt of #$#")
        << QList<QByteArray>{"#$#", "", ""} << false << QStringLiteral("#$#") << QByteArray();
    // The single call ends the second in which the bytes arrived, so it proves no silence yet. The
    // two rows above need a second one before the prompt is shown.
    QTest::newRow("a second that brought it is not quiet")
        << QList<QByteArray>{"#$", ""} << false << QString() << QByteArray("#$");
    // Once the # has been shown it is part of an open row. The "$#mcp x" after it can no longer
    // make the row out of band, since half of it is on the screen.
    QTest::newRow("what follows a prompt shown is text")
        << QList<QByteArray>{"#", "", "", "$#mcp x\r\n"} << false << QStringLiteral("#$#mcp x\r\n")
        << QByteArray();
    // Each second here brought one more byte, so none of them is quiet and the row stays held
    // until it proves to be a message.
    QTest::newRow("an MCP line that comes slowly stays hidden")
        << QList<QByteArray>{"#", "", "$", "", "#mcp x\r\n", "ok\r\n"} << false
        << QStringLiteral("ok\r\n") << QByteArray();
    // With a name after #$# the row is known to be a message, and no amount of silence turns it
    // into a prompt.
    QTest::newRow("an MCP message waits for its end")
        << QList<QByteArray>{"#$#mcp", "", "", " x\r\nok\r\n"} << false << QStringLiteral("ok\r\n")
        << QByteArray();
    QTest::newRow("a prompt behind a colour sequence")
        << QList<QByteArray>{"\x1b[1m#", "", ""} << false << QStringLiteral("#") << QByteArray();
    QTest::newRow("a prompt behind a control character that shows nothing")
        << QList<QByteArray>{"\xc2\x85#", "", ""} << false << QStringLiteral("#") << QByteArray();
    QTest::newRow("once the session is ready only a line end completes it")
        << QList<QByteArray>{"#", "", ""} << true << QString() << QByteArray("#");
}

// Before Initialize, a row held back as it might begin an out-of-band line is a prompt once a
// second has passed without anything more.
void TestReceivePath::quietSecondShowsAPrompt() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, ready);
    QFETCH(QString, shown);
    QFETCH(QByteArray, lineBuffer);
    for (Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        Run run;
        for (const QByteArray& piece : pieces) {
            // In this table an empty piece is the clock. Both ways of feeding put a whole piece
            // inside one second, so cutting it into bytes does not add seconds.
            if (piece.isEmpty()) {
                run.path.secondPassed(ready);
            } else {
                feedAll(run, {piece}, ready, chunking);
            }
        }
        QCOMPARE(run.sink.shown, shown);
        QCOMPARE(run.path.LineBuffer(), lineBuffer);
    }
}

// A prompt shown before Initialize, then a "#" while the session is ready that waits for its line
// end: once the session is no longer ready, the first quiet second shows it on that row.
void TestReceivePath::quietSecondAfterTheSessionShowsWhatWaits() {
    Run run;
    run.path.feed("Name> ", false);
    run.path.feed("#", true);
    // This closes the second that brought the # and, with the session still ready, shows nothing.
    // The call with false is then the first quiet second. The # is not at the start of its row
    // here, yet it must not stay hidden.
    run.path.secondPassed(true);
    QCOMPARE(run.sink.shown, QStringLiteral("Name> "));
    run.path.secondPassed(false);
    QCOMPARE(run.sink.shown, QStringLiteral("Name> #"));
    QCOMPARE(run.path.LineBuffer(), QByteArray());
}

void TestReceivePath::lagAndReplies() {
    Run run;
    run.lag.replyOwed();
    run.lag.replyOwed();
    for (int second = 0; second < 12; ++second) {
        run.lag.tick();
    }
    run.path.feed("[on]\r", true);
    // Both replies were owed before the 12 ticks, so the first [on] answers the older one with a
    // lag of 12. One is still owed, and the lag starts again at 0.
    QCOMPARE(run.sink.events, QStringList{QStringLiteral("answer lag=12")});
    QCOMPARE(run.lag.PendingReplies(), 1);
    QCOMPARE(run.lag.LagSeconds(), 0);

    // An answer nobody waits for never takes the count below zero.
    run.path.feed("[on]\r[on]\r", true);
    // The first of these markers takes the count from 1 to 0, the second finds nothing owed. Each
    // is still reported as an answer, which makes three events with the one above.
    QCOMPARE(run.lag.PendingReplies(), 0);
    QCOMPARE(run.sink.events.size(), 3);
}

void TestReceivePath::playerListRequestTakesTaggedLines() {
    Run run;
    // Sets the room that the lists' heading names later. The recorder is then cleared so that this
    // room event does not mix with those of the request.
    run.path.feed("[vyrt] #7 Hall\r", true);
    run.sink.clear();
    run.lag.replyOwed();
    run.path.playerList().request(WhoMode::RoomList, true);
    // The room line comes before [on] while the request is waiting, so it is shown as text and the
    // room stays Hall, number 7. [on] starts the reply and pays the owed one, the sleepers line
    // fills a list, and [off] hands the lists over.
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

// The player lists take a name as the box shows it, with no more marks on a letter.
void TestReceivePath::playerListNamesKeepTheMarksBound() {
    for (const Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        Run run;
        run.path.feed("[vyrt] #7 Hall\r", true);
        run.lag.replyOwed();
        run.path.playerList().request(WhoMode::RoomList, true);
        // Forty marks follow the last letter of the first name. They must be cut to four before
        // the list parser reads the line, so index 2, the sleepers, holds the name as the box
        // would show it.
        feedAll(run,
                {"[on]\rThe sleepers here are Zoe" + QByteArray("\xcc\x88").repeated(40) +
                 ", and Bob.\r[off]\r"},
                true, chunking);
        const QString zoe = QStringLiteral("Zoe") + QStringLiteral("\u0308").repeated(4);
        QCOMPARE(run.sink.lists.names[2], (QStringList{zoe, QStringLiteral("Bob")}));
    }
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
    // A fixed seed gives the same stream, and below the same cuts, on each run, so a failing row
    // can be repeated.
    QRandomGenerator random(seed);
    const QList<QByteArray> tags = {"[on]",   "[off]", "[vyrt] #12 Room ", "\r\n",         "\t",
                                    "\n",     "\n\r",  "\x1b[1;31m",       "\x1b]0;t\x07", "\x1b",
                                    "#$#mcp "};
    QByteArray stream;
    while (stream.size() < 200'000) {
        // About one step in eight adds a tag, as random bytes alone would hardly ever spell a
        // marker. Rarely a run of up to 49,999 letters is added, long enough to go past the line
        // length bound; the rest are single bytes of any value.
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
        // Pieces are 1 to 300 bytes long and the last one is cut to what is left. A length of at
        // least 1 keeps the loop moving forward.
        const qsizetype length = std::min<qsizetype>(1 + random.bounded(300), stream.size() - at);
        pieces.path.feed(QByteArrayView(stream.constData() + at, length), ready);
        at += length;
    }
    QCOMPARE(pieces.sink.shown, whole.sink.shown);
    QCOMPARE(pieces.sink.events, whole.sink.events);
    QCOMPARE(pieces.path.LineBuffer(), whole.path.LineBuffer());
    // However the stream ends, the bytes held stay below the bound; a buffer allowed to reach it
    // would grow with a server that sends no line end.
    QVERIFY(whole.path.LineBuffer().size() < ReceivePath::MaxLineLength);
}

void TestReceivePath::setUpAnswers_data() {
    // Each piece is one received-data event; an empty one stands for a second without any.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("marked");

    const QByteArray huh = "Huh?  (Type \"help\" for help.)\r\n";
    const QString huhShown = QStringLiteral("Huh?  (Type \"help\" for help.)\r\n");
    const QStringList unmarked{QStringLiteral("replies unmarked")};
    QTest::newRow("a server without markers: its two answers are hidden, a later one shown")
        << QList<QByteArray>{"Property set.\r\n" + huh + huh, huh}
        << QStringLiteral("Property set.\r\n") + huhShown << unmarked << false;
    // The first answer is split between two events and must still be recognised as one line. The
    // two seconds without text are too few to end the wait, so of the last two answers the first
    // is hidden and the second shown.
    QTest::newRow("its answers in pieces, between other lines")
        << QList<QByteArray>{"Ann waves.\r\nHu",
                             "h?  (Type \"help\" for help.)\r\nAnn s",
                             "miles.\r\n",
                             {},
                             {},
                             huh + huh}
        << QStringLiteral("Ann waves.\r\nAnn smiles.\r\n") + huhShown << unmarked << false;
    // The [on] shows that this server marks its replies, so the wait for set-up answers is over.
    // The same line is then shown both inside the markers and after them.
    QTest::newRow("a server with markers answers the set-up with none")
        << QList<QByteArray>{"Property set.\r\n", "[on]\r\n" + huh + "[off]\r\n", huh}
        << QStringLiteral("Property set.\r\n") + huhShown + huhShown
        << QStringList{QStringLiteral("answer lag=0")} << true;
    // Six seconds without text pass, more than the five the wait lasts. The late line is shown,
    // and replies still count as marked because nothing showed otherwise.
    QTest::newRow("no answers after five quiet seconds: later ones are the player's")
        << QList<QByteArray>{"Property set.\r\n", {}, {}, {}, {}, {}, {}, huh}
        << QStringLiteral("Property set.\r\n") + huhShown << QStringList() << true;
    // The whole line must match: the first lacks the help text, the second has a blank at its end.
    // Both are shown and neither is counted.
    QTest::newRow("a similar line is no answer")
        << QList<QByteArray>{"Huh?\r\nHuh?  (Type \"help\" for help.) \r\n"}
        << QStringLiteral("Huh?\r\nHuh?  (Type \"help\" for help.) \r\n") << QStringList() << true;
}

void TestReceivePath::setUpAnswers() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, shown);
    QFETCH(QStringList, events);
    QFETCH(bool, marked);

    for (const Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        Run run;
        // One reply is owed before the set-up is sent, so the check below can see it cleared when
        // the server turns out to have no markers.
        run.lag.replyOwed();
        run.path.setUpSent();
        for (const QByteArray& piece : pieces) {
            // Fed whole, an empty piece still calls feed, with no bytes. That must not count as
            // text received, or the seconds after it would not be quiet and this way of feeding
            // would differ from the other.
            feedAll(run, {piece}, true, chunking);
            run.path.secondPassed(true);
        }
        QCOMPARE(run.sink.shown, shown);
        QCOMPARE(run.sink.events, events);
        QCOMPARE(run.path.playerList().repliesMarked(), marked);
        QCOMPARE(run.lag.measuring(), marked);
        // Without markers nothing is owed, and a command sent owes nothing.
        const int owed = run.lag.PendingReplies();
        QVERIFY(marked || owed == 0);
        run.lag.replyOwed();
        // With markers one more command makes one more reply owed. Without them the count has to
        // stay at 0, since no marker would ever come to take it down again.
        QCOMPARE(run.lag.PendingReplies(), owed + (marked ? 1 : 0));
    }
}

QTEST_GUILESS_MAIN(TestReceivePath)
#include "tst_receive_path.moc"
