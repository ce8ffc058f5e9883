/*
 * Checks how highlight entries, written as pattern=colour with an optional notify, are read,
 * written back, matched against a line and saved, using Qt Test. Most tests take their input from
 * rows: entries go through readHighlights, the accepted highlights go into a Highlighter, and its
 * match tells the colour number and whether to notify. Other tests hold the limits on length,
 * number and size together, and the refusal of expressions that cannot be searched in bounded
 * time. The last one runs a save against a real file in a temporary directory.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "highlights/highlights.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "test_files.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

// Qt Test runs the private slots in the order declared. A slot named like a test with _data added
// fills the table first, and the test then runs once for each row, so the two names have to stay
// in step.
class TestHighlights : public QObject {
    Q_OBJECT
private slots:
    void readEntries_data();
    void readEntries();
    void entriesReadBack();
    void matching_data();
    void matching();
    void runawayExpressionEnds();
    void backtrackingExpressionFindsItsMatch_data();
    void backtrackingExpressionFindsItsMatch();
    void meaningKept_data();
    void meaningKept();
    void unusableExpressionTold_data();
    void unusableExpressionTold();
    void highlightsBoundedTogether();
    void savedSectionKeepsTheRest();
};

// Lets the table keep a Highlights value in a QVariant, which addColumn and QFETCH need for a type
// of the program's own.
Q_DECLARE_METATYPE(Highlights)

void TestHighlights::readEntries_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Highlights>("highlights");
    QTest::addColumn<int>("problems");
    QTest::newRow("page, notifying") << QStringList{u"pages, \"=bright red,notify"_s}
                                     << Highlights{{u"pages, \""_s, 9, true}} << 0;
    QTest::newRow("word, any case of colour and notify")
        << QStringList{u"Bob=Yellow , NOTIFY"_s} << Highlights{{u"Bob"_s, 3, true}} << 0;
    // The pattern may itself hold an equals sign: " a=b =green" is cut at the second one, which
    // leaves " a=b " with both its blanks, and colour 2.
    QTest::newRow("last = splits, blanks kept in the pattern")
        << QStringList{u" a=b =green"_s} << Highlights{{u" a=b "_s, 2, false}} << 0;
    QTest::newRow("expression") << QStringList{u"/^\\S+ whispers, \"/=cyan"_s}
                                << Highlights{{u"/^\\S+ whispers, \"/"_s, 6, false}} << 0;
    // Four entries are refused for four different reasons, and the fifth is still taken: a bad
    // entry does not stop the reading.
    QTest::newRow("unknown colour, word after it, no value, empty pattern skipped")
        << QStringList{u"a=pink"_s, u"b=red,loud"_s, u"c"_s, u"=red"_s, u"d=grey"_s}
        << Highlights{{u"d"_s, 8, false}} << 4;
    // The last two entries stand on either side of the length limit: 201 characters are refused,
    // 200 are taken. With the two expressions before them that makes three problems.
    QTest::newRow("invalid expression, options in front, too long: skipped")
        << QStringList{u"/a(/=red"_s, u"/(*LIMIT_MATCH=999999999)a/=red"_s,
                       QString(201, u'x') + u"=red"_s, QString(200, u'x') + u"=red"_s}
        << Highlights{{QString(200, u'x'), 1, false}} << 3;
    QTest::newRow("referring back, looking ahead: skipped")
        << QStringList{u"/(.+)\\1+[bc]/=red"_s, u"/Al(?= pages)/=red"_s, u"/Al/=red"_s}
        << Highlights{{u"/Al/"_s, 1, false}} << 2;
}

// Problems are compared by number alone here; their wording is checked in unusableExpressionTold
// and highlightsBoundedTogether.
void TestHighlights::readEntries() {
    QFETCH(QStringList, lines);
    QFETCH(Highlights, highlights);
    QFETCH(int, problems);
    const ReadHighlights read = readHighlights(lines);
    QCOMPARE(read.highlights, highlights);
    QCOMPARE(read.problems.size(), problems);
}

// What the program writes reads back the same, through the settings file's own reading.
void TestHighlights::entriesReadBack() {
    // Patterns that are easy to damage on the way: a quote with a comma, an expression with a bar
    // and a backslash, and " = ", whose own equals sign and outer blanks have to survive both the
    // writing and the reading.
    const Highlights written{
        {u"pages, \""_s, 9, true}, {u"/^(Bob|Al)\\b/"_s, 15, false}, {u" = "_s, 0, true}};
    QByteArray file = "[Highlights]\r\n";
    for (const QString& entry : highlightEntries(written)) {
        file += entry.toUtf8() + "\r\n";
    }
    // The note and the blank line must not come back as entries; either would show up as a problem
    // or as an extra highlight.
    file += "; a note\r\n\r\n";
    LoadedSettings settings;
    readSettings(file, settings);
    const ReadHighlights read = readHighlights(settings.highlights);
    QCOMPARE(read.highlights, written);
    QVERIFY(read.problems.isEmpty());
}

void TestHighlights::matching_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("colour");  // -1: no match
    QTest::addColumn<bool>("notify");
    // Shared by most rows. The patterns differ enough that a row's colour shows which entry was
    // found: 9, 6 or 3.
    const QStringList pages{u"pages, \"=bright red,notify"_s, u"/^\\S+ whispers, /=cyan"_s,
                            u"bob=yellow"_s};
    QTest::newRow("page") << pages << u"Al pages, \"hi\" to you."_s << 9 << true;
    QTest::newRow("whisper, expression") << pages << u"Al whispers, \"psst\""_s << 6 << false;
    // "Al whispers, " does occur in the line, but \S+ would have to start at "Yes," and cannot
    // cross the blank after it, so the anchor rules the match out.
    QTest::newRow("expression anchored") << pages << u"Yes, Al whispers, no"_s << -1 << false;
    QTest::newRow("word in any case") << pages << u"BOB waves."_s << 3 << false;
    // Colour and notify are settled apart: "bob" comes first in the list and gives 3, while "hi"
    // adds the notify but not its red.
    QTest::newRow("first colour, a later one notifies")
        << QStringList{u"bob=yellow"_s, u"hi=red,notify"_s} << u"Bob says hi"_s << 3 << true;
    QTest::newRow("none") << pages << u"Nothing here."_s << -1 << false;
    // The word starts right behind the searched part. The next row moves it three characters
    // forward, so that it ends exactly at the limit and is found.
    QTest::newRow("past the searched part")
        << pages << QString(highlight_limits::MaxSearchedLength, u' ') + u"bob"_s << -1 << false;
    QTest::newRow("at its end") << pages
                                << QString(highlight_limits::MaxSearchedLength - 3, u' ') + u"bob"_s
                                << 3 << false;
    QTest::newRow("no highlights") << QStringList{} << u"bob"_s << -1 << false;
}

void TestHighlights::matching() {
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    QFETCH(int, colour);
    QFETCH(bool, notify);
    Highlighter highlighter;
    highlighter.setHighlights(readHighlights(lines).highlights);
    // Holds because the entries in these rows are all valid; a row with a refused entry could
    // leave the highlighter empty though its lines are not.
    QCOMPARE(highlighter.isEmpty(), lines.isEmpty());
    const std::optional<Highlighter::Match> found = highlighter.match(text);
    QCOMPARE(found.has_value(), colour >= 0);
    if (found) {
        QCOMPARE(found->colour, colour);
        QCOMPARE(found->notify, notify);
    }
}

// Expressions that a backtracking engine would try in every way on a long line are no match
// where there is none; the next highlight is still looked for.
void TestHighlights::runawayExpressionEnds() {
    Highlighter highlighter;
    highlighter.setHighlights(
        readHighlights({u"/(a+)+$/=red,notify"_s, u"/(x|xx)+y/=blue"_s, u"tail=green"_s})
            .highlights);
    // The line is 900 + 1 + 900 + 5 = 1806 characters, so "tail" lies within the searched part. It
    // has no "y" and does not end in "a", so neither expression can match. Colour 1 or a notify
    // would mean that the first one was wrongly taken as found.
    const QString line = QString(900, u'a') + u"!"_s + QString(900, u'x') + u" tail"_s;
    const std::optional<Highlighter::Match> found = highlighter.match(line);
    QVERIFY(found);
    QCOMPARE(found->colour, 2);
    QVERIFY(!found->notify);
}

void TestHighlights::backtrackingExpressionFindsItsMatch_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("line");
    // Fills the line up to exactly MaxSearchedLength, with the tail as its last characters. The
    // "!" in the tails cuts the long run off from the match, so the run itself leads nowhere and
    // the match lies at the very end.
    const auto longLine = [](QChar repeated, const QString& tail) -> QString {
        return QString(highlight_limits::MaxSearchedLength - tail.size(), repeated) + tail;
    };
    QTest::newRow("nested repeats") << u"/(a+)+b/=red"_s << longLine(u'a', u"! ab"_s);
    QTest::newRow("alternatives of one letter") << u"/(a|aa)+b/=red"_s << longLine(u'a', u"! ab"_s);
    QTest::newRow("two repeats repeated") << u"/(x+x+)+y/=red"_s << longLine(u'x', u"! xxy"_s);
    // 399 times the five characters of "aaaa " is 1995, and the tail adds 5. The length is written
    // out here, so a changed MaxSearchedLength fails the size check in the test until this row is
    // adapted.
    QTest::newRow("words and blanks")
        << u"/(\\w+\\s?)+:/=red"_s << u"aaaa "_s.repeated(399) + u"! ab:"_s;
}

// Where a backtracking engine runs out of steps at the line's start and gives up, the match at
// its end is found.
void TestHighlights::backtrackingExpressionFindsItsMatch() {
    QFETCH(QString, entry);
    QFETCH(QString, line);
    QCOMPARE(line.size(), highlight_limits::MaxSearchedLength);
    const ReadHighlights read = readHighlights({entry});
    // Without this check a refused entry would leave the highlighter empty and look like a match
    // that was missed.
    QCOMPARE(read.problems, QStringList{});
    Highlighter highlighter;
    highlighter.setHighlights(read.highlights);
    const std::optional<Highlighter::Match> found = highlighter.match(line);
    QVERIFY(found);
    QCOMPARE(found->colour, 1);
}

void TestHighlights::meaningKept_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("matches");
    QTest::newRow("word, other case") << u"cyrano"_s << u"CYRANO bows."_s << true;
    QTest::newRow("word, accented, other case") << u"ÉLODIE"_s << u"élodie waves."_s << true;
    QTest::newRow("word, signs taken as written") << u"a.b (c)*"_s << u"x a.b (c)* y"_s << true;
    QTest::newRow("word, a dot is no wildcard") << u"a.b"_s << u"axb"_s << false;
    // A slash at the front alone does not make an expression; it takes one at both ends.
    QTest::newRow("word, slashes as text") << u"/me"_s << u"type /me waves"_s << true;
    QTest::newRow("expression, case as written") << u"/Cyrano/"_s << u"cyrano bows"_s << false;
    QTest::newRow("expression, (?i)") << u"/(?i)cyrano/"_s << u"CYRANO bows"_s << true;
    QTest::newRow("expression, (?i) on accents") << u"/(?i)élodie/"_s << u"ÉLODIE"_s << true;
    QTest::newRow("start anchor") << u"/^Al /"_s << u"Al pages"_s << true;
    QTest::newRow("start anchor, later") << u"/^Al /"_s << u"Sal Al pages"_s << false;
    QTest::newRow("end anchor") << u"/to you\\.$/"_s << u"Al pages, \"hi\" to you."_s << true;
    QTest::newRow("end anchor, not at the end") << u"/you$/"_s << u"you there"_s << false;
    QTest::newRow("\\A and \\z") << u"/\\Aa.*b\\z/"_s << u"a to b"_s << true;
    QTest::newRow("word boundary") << u"/\\bAl\\b/"_s << u"Alan and Al"_s << true;
    QTest::newRow("word boundary, inside a word") << u"/\\bAl\\b/"_s << u"Alan"_s << false;
    QTest::newRow("\\S+ and a class")
        << u"/^\\S+ (pages|whispers), \"/"_s << u"Bo whispers, \"x\""_s << true;
    QTest::newRow("digits and counts") << u"/\\d{3,}/"_s << u"#1234 room"_s << true;
    QTest::newRow("digits, too few") << u"/\\d{3,}/"_s << u"#12 room"_s << false;
    // The "é" lies outside \w, so the anchored expression cannot cover the whole word.
    QTest::newRow("\\w is ASCII") << u"/^\\w+$/"_s << u"café"_s << false;
    QTest::newRow("POSIX class") << u"/^[[:alpha:]]+$/"_s << u"Cyrano"_s << true;
    QTest::newRow("Latin letters") << u"/^\\p{Latin}+$/"_s << u"Élodie"_s << true;
    QTest::newRow("Latin letters, a digit") << u"/^\\p{Latin}+$/"_s << u"Élodie2"_s << false;
    QTest::newRow("Greek letters") << u"/\\p{Greek}/"_s << u"say Ωmega"_s << true;
    QTest::newRow("Greek letters, none") << u"/\\p{Greek}/"_s << u"say Omega"_s << false;
    // The dragon takes two UTF-16 units in a QString, yet a single dot has to cover it.
    QTest::newRow("dot, a character beyond the first plane") << u"/^.$/"_s << u"🐉"_s << true;
    QTest::newRow("lazy repeat") << u"/<.+?>/"_s << u"a <b> c"_s << true;
    QTest::newRow("quoted") << u"/\\Q(a+)\\E/"_s << u"x(a+)"_s << true;
    QTest::newRow("hex escape") << u"/\\x{e9}/"_s << u"café"_s << true;
}

// Patterns keep the meaning they had: case, anchors, classes, Unicode letters.
void TestHighlights::meaningKept() {
    QFETCH(QString, pattern);
    QFETCH(QString, line);
    QFETCH(bool, matches);
    // Rows that expect no match depend on this: a refused pattern would find nothing either, and
    // they would pass for the wrong reason.
    QCOMPARE(patternProblem(pattern), QString());
    Highlighter highlighter;
    highlighter.setHighlights({{pattern, 2, false}});
    QCOMPARE(highlighter.match(line).has_value(), matches);
}

// The reason column holds a part of the message, not all of it, so the wording around it can
// change.
void TestHighlights::unusableExpressionTold_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("reason");
    QTest::newRow("referring back") << u"/(.+)\\1+[bc]/"_s << u"refers back"_s;
    QTest::newRow("referring back by name") << u"/(?P<n>a)\\g{n}/"_s << u"refers back"_s;
    QTest::newRow("looking ahead") << u"/Al(?! pages)/"_s << u"looks ahead"_s;
    QTest::newRow("looking behind") << u"/(?<=Al )pages/"_s << u"looks behind"_s;
    QTest::newRow("possessive") << u"/a*+b/"_s << u"possessive"_s;
    QTest::newRow("atomic group") << u"/(?>a+)b/"_s << u"atomic"_s;
    QTest::newRow("end before a line break") << u"/you\\Z/"_s << u"\\z"_s;
    QTest::newRow("named group") << u"/(?<who>\\S+) pages/"_s << u"(?P<name>"_s;
    QTest::newRow("repeat above 1000") << u"/a{1001}/"_s << u"1000"_s;
    QTest::newRow("too large") << u"/a[ab]{200}c/"_s << u"too large"_s;
    // Compare \p{Latin}+ in meaningKept_data, which is accepted: it is the size of the class that
    // counts, not the use of Unicode letters.
    QTest::newRow("every letter of Unicode") << u"/\\p{L}+/"_s << u"too large"_s;
    // The count of 1000 is itself within the limit that the a{1001} row goes past; the refusal
    // comes from repeating so large a class.
    QTest::newRow("too large to compile") << u"/\\p{L}{1000}/"_s << u"too large"_s;
    QTest::newRow("not valid") << u"/a(/"_s << u"not valid"_s;
}

// An expression that cannot be searched in bounded time, or is not one, is told with the reason.
void TestHighlights::unusableExpressionTold() {
    QFETCH(QString, pattern);
    QFETCH(QString, reason);
    const QString problem = patternProblem(pattern);
    QVERIFY2(problem.contains(reason), qPrintable(problem));
    const ReadHighlights read = readHighlights({pattern + u"=red"_s});
    QVERIFY(read.highlights.isEmpty());
    // A problem read from the file is the entry in quotes followed by the same reason that
    // patternProblem gives. Passing both texts to one arg call keeps a percent sign in the pattern
    // from being replaced in turn.
    QCOMPARE(read.problems, QStringList{u"\"%1=red\": %2"_s.arg(pattern, problem)});
}

// Only so many expressions, and words and expressions only so large together, are taken: in the
// file's order, the rest told; the dialog's check says the same of one more.
void TestHighlights::highlightsBoundedTogether() {
    QStringList lines;
    // Runs to one more than allowed. The letters go up from A, and the check below expects G to be
    // the one refused, so A to F are taken; another MaxExpressions means another letter there.
    for (int i = 0; i <= highlight_limits::MaxExpressions; ++i) {
        lines << u"/^%1 pages/=red"_s.arg(QChar(u'A' + i));
    }
    const QString longWord = QString(highlight_limits::MaxPatternLength, u'w');
    // Words of the greatest length, as many as fit MaxWordsSize by their characters alone. One
    // refusal among them is expected, told after the one for the expressions.
    for (int i = 0; i < highlight_limits::MaxWordsSize / highlight_limits::MaxPatternLength; ++i) {
        lines << longWord + u"=green"_s;
    }
    const ReadHighlights read = readHighlights(lines);
    QCOMPARE(read.problems.size(), 2);
    QVERIFY2(read.problems.front().startsWith(u"\"/^G pages/=red\": There are already"_s),
             qPrintable(read.problems.front()));
    QVERIFY2(read.problems.back().contains(u"words would be too large together"_s),
             qPrintable(read.problems.back()));
    // The prefix "/^G pages/=red": with its quotes, colon and blank is 18 characters long; what is
    // left is the bare reason, the same for X as for G.
    QCOMPARE(patternProblem(u"/^X pages/"_s, read.highlights), read.problems.front().sliced(18));
    // The first MaxExpressions highlights are the expressions, since they were listed before the
    // words. With their number used up, a word is still accepted.
    QCOMPARE(patternProblem(u"Bob"_s, read.highlights.first(highlight_limits::MaxExpressions)),
             QString());

    Highlighter highlighter;
    // These go in without readHighlights, so the highlighter has to keep the bound itself. The
    // first expression is large; the second finds nothing below although the line fits it, while
    // the small third one still works. One left out does not take the later ones with it.
    highlighter.setHighlights({{u"/a[ab]{130}c/"_s, 1, false},
                               {u"/b[ab]{20}c/"_s, 2, false},
                               {u"/^B pages/"_s, 3, false}});
    const std::optional<Highlighter::Match> page = highlighter.match(u"B pages"_s);
    QVERIFY(page);
    QCOMPARE(page->colour, 3);
    QVERIFY(!highlighter.match(QString(u"b"_s + QString(20, u'a') + u"c"_s)));
}

// The dialog's save replaces the section and leaves every other line as it was.
void TestHighlights::savedSectionKeepsTheRest() {
    QTemporaryDir directory;
    // The store is given just the directory, so this has to be the file name it uses itself.
    const QString path = QDir(directory.path()).filePath(u"TAVOLIN.INI"_s);
    QVERIFY(writeFile(path,
                      "[Directories]\r\nProgramPath=\r\n\r\n[Highlights]\r\n; mine\r\n"
                      "old=red\r\n\r\n[Options]\r\nColours=0\r\n"));
    SettingsStore settings(directory.path());
    // An empty text means that the save went well. The second pattern holds an equals sign and is
    // written as it stands, since reading cuts at the last one.
    QCOMPARE(saveHighlights(settings, {{u"Bob"_s, 3, true}, {u"/x=y/"_s, 8, false}}), QString());
    // Compared byte for byte: "old" is gone, the note and the blank line before [Options] stay in
    // place, and line ends remain CR LF. The colours 3 and 8 are written by name.
    QCOMPARE(readFile(path), QByteArray("[Directories]\r\nProgramPath=\r\n\r\n[Highlights]\r\n"
                                        "; mine\r\nBob=yellow,notify\r\n/x=y/=grey\r\n\r\n"
                                        "[Options]\r\nColours=0\r\n"));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestHighlights)
#include "tst_highlights.moc"
