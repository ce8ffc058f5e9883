#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "log/session_log.h"
#include "session/command_echo.h"
#include "session/password_commands.h"
#include "session/transcript.h"
#include "test_files.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// A transcript with its log open in a directory of its own; no window anywhere.
struct Logged {
    Logged() {
        [&] { QCOMPARE(log.open(logPath(), SessionLog::Mode::Overwrite), 0); }();
    }
    QString logPath() const { return directory.filePath(u"tvlog001.txt"_s); }
    // What the log holds once the session wrote it out.
    QByteArray logged() {
        [&] { QVERIFY(log.flush()); }();
        return readFile(logPath());
    }
    void receive(const QString& text, bool lineEnd = true, bool isLogged = true) {
        transcript.showReceived(text, lineEnd, {}, isLogged);
    }

    QTemporaryDir directory;
    SessionLog log;
    Transcript transcript{log};
};

// The box's rows as their texts, the open row last.
QStringList rowTexts(const OutputModel& model) {
    QStringList texts;
    for (const OutputModel::Row& row : model.rows()) {
        texts << row.text;
    }
    return texts;
}

TextStyle foreground(std::uint8_t colour) {
    TextStyle style;
    style.foreground = colour;
    return style;
}

}  // namespace

class TestTranscript : public QObject {
    Q_OBJECT
private slots:
    void passwordsMasked_data();
    void passwordsMasked();
    void echoShowsOnlyWhatTheBoxShows();
    void receivedLinesInTheBoxTheReviewAndTheLog();
    void echoesEndTheServersOpenRow_data();
    void echoesEndTheServersOpenRow();
    void highlightsColourAndNotify();
    void charsPerLineBoundTheBoxsRows();
    void reviewLinesBoundTheReview();
};

void TestTranscript::passwordsMasked_data() {
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("connect") << u"connect Bob secret"_s << u"connect Bob ********"_s;
    QTest::newRow("abbreviated, capitals") << u"CO Bob two words"_s << u"CO Bob ********"_s;
    QTest::newRow("create") << u"create Al pw"_s << u"create Al ********"_s;
    QTest::newRow("extra blanks") << u"  connect   Bob  pw"_s << u"connect Bob ********"_s;
    QTest::newRow("no password") << u"connect Bob"_s << u"connect Bob"_s;
    // Fuzzball takes every word that begins "co" for connect, and "cr" for create.
    QTest::newRow("any word beginning co") << u"cowboy Bob pw"_s << u"cowboy Bob ********"_s;
    QTest::newRow("cox") << u"cox Ann pw"_s << u"cox Ann ********"_s;
    QTest::newRow("cr") << u"cr Al pw"_s << u"cr Al ********"_s;
    QTest::newRow("one letter") << u"c Bob pw"_s << u"c Bob pw"_s;
    // MUSH servers connect dark and hidden.
    QTest::newRow("cd") << u"cd Ann pw"_s << u"cd Ann ********"_s;
    QTest::newRow("ch") << u"CH Ann pw"_s << u"CH Ann ********"_s;
    QTest::newRow("cd is a word of its own") << u"cdx Ann pw"_s << u"cdx Ann pw"_s;
    // The server parts the words at any white space; a backspace takes a character back.
    QTest::newRow("tabs") << u"connect\tAnn\tpw"_s << u"connect Ann ********"_s;
    QTest::newRow("a tab and blanks") << u" co \t Ann\t \tpw x"_s << u"co Ann ********"_s;
    QTest::newRow("backspace") << u"cx\bonnect Ann pw"_s << u"connect Ann ********"_s;
    QTest::newRow("@password") << u"@password old=new"_s << u"@password ********"_s;
    // Fuzzball takes an @-command from as few letters as tell it from the others.
    QTest::newRow("@pa") << u"@pa old=new"_s << u"@pa ********"_s;
    QTest::newRow("@pass") << u"@pass old=new"_s << u"@pass ********"_s;
    QTest::newRow("@PASSW") << u"@PASSW old=new"_s << u"@PASSW ********"_s;
    QTest::newRow("@p is not enough") << u"@p old=new"_s << u"@p old=new"_s;
    QTest::newRow("@passwords is another word") << u"@passwords a=b"_s << u"@passwords a=b"_s;
    QTest::newRow("@pcreate") << u"@pcreate Al=pw"_s << u"@pcreate Al=********"_s;
    QTest::newRow("@pc") << u"@pc Al=pw"_s << u"@pc Al=********"_s;
    QTest::newRow("@pcreate without =") << u"@pcreate Al pw"_s << u"@pcreate ********"_s;
    QTest::newRow("@newpassword") << u"@newpassword Al=pw"_s << u"@newpassword Al=********"_s;
    QTest::newRow("a wizard's override")
        << u"!@newpassword Al=pw"_s << u"!@newpassword Al=********"_s;
    QTest::newRow("say") << u"say connect Bob pw"_s << u"say connect Bob pw"_s;
}

// The echo in the box and the log shows the password masked; the review gets it as the box had
// it.
void TestTranscript::passwordsMasked() {
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    QCOMPARE(maskedCommand(sent), shown);
    QCOMPARE(echoText(sent), u"> "_s + shown);

    Logged s;
    s.transcript.echoCommand(sent);
    QCOMPARE(rowTexts(s.transcript.model()), (QStringList{u"> "_s + shown, QString()}));
    for (int i = 0; i < OutputModel::MaxOutputLines; ++i) {
        s.receive(u"line"_s);
    }
    QCOMPARE(s.transcript.review().lines().size(), 1u);
    QCOMPARE(s.transcript.review().lines().front().text, u"> "_s + shown);
    QVERIFY(s.logged().startsWith(QByteArray("> " + shown.toUtf8() + "\r\nline\r\n")));
}

// A macro file's line may hold what the box never shows; its echo drops it as received text
// does, so that a row of the box is never split where no line ended.
void TestTranscript::echoShowsOnlyWhatTheBoxShows() {
    QCOMPARE(echoText(u"say a\u2029b\u2028c\x1b[31md\tz"_s), u"> say abc[31mdz"_s);
}

// Each line goes to the box, tells the views once, and goes to the log unless it is the modem's
// echo; once the box is full its top lines go to the review, with their runs.
void TestTranscript::receivedLinesInTheBoxTheReviewAndTheLog() {
    Logged s;
    QSignalSpy changes(&s.transcript, &Transcript::rowsChanged);
    StyleRuns red;
    appendRun(red, 0, 5, foreground(1));
    s.transcript.showReceived(u"first"_s, true, red, true);
    s.receive(u"ATZ"_s, true, false);
    s.receive(u"Name? "_s, false);
    QCOMPARE(changes.size(), 3);
    QCOMPARE(rowTexts(s.transcript.model()), (QStringList{u"first"_s, u"ATZ"_s, u"Name? "_s}));
    QCOMPARE(s.transcript.model().rows().front().runs, red);
    QVERIFY(s.transcript.model().rowOpen());
    QCOMPARE(s.logged(), "first\r\nName? ");

    s.receive(u"there"_s);
    QVERIFY(!s.transcript.model().rowOpen());
    for (int i = 0; i < OutputModel::MaxOutputLines; ++i) {
        s.receive(u"line %1"_s.arg(i));
    }
    const ReviewBuffer& review = s.transcript.review();
    QCOMPARE(review.lines().size(), 3u);
    QCOMPARE(review.lines()[0].text, u"first"_s);
    QCOMPARE(review.lines()[0].runs, red);
    QCOMPARE(review.lines()[2].text, u"Name? there"_s);
    QCOMPARE(s.transcript.model().rows().front().text, u"line 0"_s);
    const ReviewText text = s.transcript.reviewText();
    QCOMPARE(text.endLineNumber() - text.firstLineNumber(), 3u + 72u + 1u);
    QVERIFY(s.logged().endsWith("\r\nline 71\r\n"));
}

void TestTranscript::echoesEndTheServersOpenRow_data() {
    QTest::addColumn<QStringList>("received");  // "<" ends the text with a line end
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("after a prompt")
        << QStringList{u"Welcome<"_s, u"login: "_s}
        << QStringList{u"Welcome"_s, u"login: "_s, u"> say hi"_s, QString()}
        << QByteArray("Welcome\r\nlogin: \r\n> say hi\r\n");
    QTest::newRow("after a whole line")
        << QStringList{u"Welcome<"_s} << QStringList{u"Welcome"_s, u"> say hi"_s, QString()}
        << QByteArray("Welcome\r\n> say hi\r\n");
    QTest::newRow("after empty text") << QStringList{u"Welcome<"_s, QString()}
                                      << QStringList{u"Welcome"_s, u"> say hi"_s, QString()}
                                      << QByteArray("Welcome\r\n> say hi\r\n");
    QTest::newRow("a prompt in pieces") << QStringList{u"log"_s, QString(), u"in: "_s}
                                        << QStringList{u"login: "_s, u"> say hi"_s, QString()}
                                        << QByteArray("login: \r\n> say hi\r\n");
    QTest::newRow("first of all") << QStringList{} << QStringList{u"> say hi"_s, QString()}
                                  << QByteArray("> say hi\r\n");
}

// The echo has a row of its own: a row the server left open is ended first, and the echo is
// drawn in the palette's grey.
void TestTranscript::echoesEndTheServersOpenRow() {
    QFETCH(QStringList, received);
    QFETCH(QStringList, rows);
    QFETCH(QByteArray, logged);

    Logged s;
    for (const QString& text : received) {
        const bool lineEnd = text.endsWith(u'<');
        s.receive(lineEnd ? text.chopped(1) : text, lineEnd);
    }
    s.transcript.echoCommand(u"say hi"_s);
    QCOMPARE(rowTexts(s.transcript.model()), rows);
    QCOMPARE(s.transcript.model().rows()[rows.size() - 2].runs, echoRuns(8));
    QCOMPARE(s.logged(), logged);
    // The server's next text starts a row of its own.
    s.receive(u"Hello"_s);
    QCOMPARE(s.transcript.model().rows()[rows.size() - 1].text, u"Hello"_s);
}

// A line that holds a highlight is drawn in its colour; one whose highlight notifies tells so,
// once a line.
void TestTranscript::highlightsColourAndNotify() {
    Logged s;
    s.transcript.setHighlights({{u"pages"_s, 4, true}, {u"dragon"_s, 2, false}});
    QSignalSpy notified(&s.transcript, &Transcript::highlightNotified);
    s.receive(u"Ann pages: hi"_s);
    s.receive(u"A dragon lands"_s);
    s.receive(u"plain"_s);
    s.transcript.echoCommand(u"page Ann=pages"_s);
    QCOMPARE(notified.size(), 1);
    QCOMPARE(notified.front().front().toString(), u"Ann pages: hi"_s);
    const auto& rows = s.transcript.model().rows();
    StyleRuns blue;
    appendRun(blue, 0, 13, foreground(4));
    QCOMPARE(rows[0].runs, blue);
    StyleRuns green;
    appendRun(green, 0, 14, foreground(2));
    QCOMPARE(rows[1].runs, green);
    QVERIFY(rows[2].runs.isEmpty());
    QCOMPARE(rows[3].runs, echoRuns(rows[3].text.size()));
    // The log holds the text alone.
    QCOMPARE(s.logged(), "Ann pages: hi\r\nA dragon lands\r\nplain\r\n> page Ann=pages\r\n");
}

// A line longer than a row takes as many rows of the box as the width set asks.
void TestTranscript::charsPerLineBoundTheBoxsRows() {
    Logged s;
    s.receive(QString(100, u'x'));
    QCOMPARE(s.transcript.model().screenRows(),
             3);  // 102 characters with the line end, and the open row
    s.transcript.setCharsPerLine(40);
    s.receive(QString(100, u'y'));
    QCOMPARE(s.transcript.model().screenRows(), 3 + 3);
}

void TestTranscript::reviewLinesBoundTheReview() {
    Logged s;
    s.transcript.setReviewLines(2);
    for (int i = 0; i < OutputModel::MaxOutputLines + 5; ++i) {
        s.receive(u"line %1"_s.arg(i));
    }
    QCOMPARE(s.transcript.review().maxLines(), 2);
    QCOMPARE(s.transcript.review().lines().size(), 2u);
    QCOMPARE(s.transcript.review().lines().back().text, u"line 4"_s);
}

QTEST_GUILESS_MAIN(TestTranscript)
#include "tst_transcript.moc"
