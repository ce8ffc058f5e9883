/*
 * Tests highlight entries from text to match and back. readHighlights() turns lines such as
 * "bob=yellow,notify" into a list and collects a problem for each line it skips; a Highlighter
 * given that list finds the colour and the notify flag for a line of output. In the other
 * direction highlightEntries() and saveHighlights() write the list as lines again, which must read
 * back unchanged and leave the rest of the settings file alone.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "highlights/highlights.h"
#include "settings/settings_file.h"
#include "test_files.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

class TestHighlights : public QObject {
    Q_OBJECT
private slots:
    void readEntries_data();
    void readEntries();
    void entriesReadBack();
    void matching_data();
    void matching();
    void runawayExpressionEnds();
    void savedSectionKeepsTheRest();
};

// Lets a test table hold a column of this type; it has to come before the first
// addColumn<Highlights>().
Q_DECLARE_METATYPE(Highlights)

void TestHighlights::readEntries_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Highlights>("highlights");
    QTest::addColumn<int>("problems");
    // The number is the colour's: red is 1, green 2, yellow 3, cyan 6, grey 8 and bright red 9.
    // The comma inside the pattern does no harm, as the options are split off behind the last "=".
    QTest::newRow("page, notifying") << QStringList{u"pages, \"=bright red,notify"_s}
                                     << Highlights{{u"pages, \""_s, 9, true}} << 0;
    QTest::newRow("word, any case of colour and notify")
        << QStringList{u"Bob=Yellow , NOTIFY"_s} << Highlights{{u"Bob"_s, 3, true}} << 0;
    QTest::newRow("last = splits, blanks kept in the pattern")
        << QStringList{u" a=b =green"_s} << Highlights{{u" a=b "_s, 2, false}} << 0;
    QTest::newRow("expression") << QStringList{u"/^\\S+ whispers, \"/=cyan"_s}
                                << Highlights{{u"/^\\S+ whispers, \"/"_s, 6, false}} << 0;
    // Five lines give four problems and one highlight: a bad line is skipped alone and does not
    // stop the reading.
    QTest::newRow("unknown colour, word after it, no value, empty pattern skipped")
        << QStringList{u"a=pink"_s, u"b=red,loud"_s, u"c"_s, u"=red"_s, u"d=grey"_s}
        << Highlights{{u"d"_s, 8, false}} << 4;
    // A pattern of 200 characters is kept and one of 201 is not. The option in front would set the
    // matching limit from inside the expression, the limit that runawayExpressionEnds() relies on.
    QTest::newRow("invalid expression, options in front, too long: skipped")
        << QStringList{u"/a(/=red"_s, u"/(*LIMIT_MATCH=999999999)a/=red"_s,
                       QString(201, u'x') + u"=red"_s, QString(200, u'x') + u"=red"_s}
        << Highlights{{QString(200, u'x'), 1, false}} << 3;
}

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
    // The last pattern is a blank, "=" and a blank: it survives only if the entry is split at its
    // last "=" and the settings reader keeps blanks in front.
    const Highlights written{
        {u"pages, \""_s, 9, true}, {u"/^(Bob|Al)\\b/"_s, 15, false}, {u" = "_s, 0, true}};
    QByteArray file = "[Highlights]\r\n";
    for (const QString& entry : highlightEntries(written)) {
        file += entry.toUtf8() + "\r\n";
    }
    // Neither the note nor the blank line may arrive as an entry, or `problems` would not be
    // empty.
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
    const QStringList pages{u"pages, \"=bright red,notify"_s, u"/^\\S+ whispers, /=cyan"_s,
                            u"bob=yellow"_s};
    QTest::newRow("page") << pages << u"Al pages, \"hi\" to you."_s << 9 << true;
    QTest::newRow("whisper, expression") << pages << u"Al whispers, \"psst\""_s << 6 << false;
    QTest::newRow("expression anchored") << pages << u"Yes, Al whispers, no"_s << -1 << false;
    QTest::newRow("word in any case") << pages << u"BOB waves."_s << 3 << false;
    // Both words match. The colour comes from the first in the list, yellow, and the flag from
    // "hi", so the search cannot end at the first match.
    QTest::newRow("first colour, a later one notifies")
        << QStringList{u"bob=yellow"_s, u"hi=red,notify"_s} << u"Bob says hi"_s << 3 << true;
    QTest::newRow("none") << pages << u"Nothing here."_s << -1 << false;
    // Here "bob" starts just behind the last searched character; in the next row it starts three
    // earlier and fills the last three places.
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
    QCOMPARE(highlighter.isEmpty(), lines.isEmpty());
    const std::optional<Highlighter::Match> found = highlighter.match(text);
    // A colour of -1 stands for no match, and the notify column is then not compared.
    QCOMPARE(found.has_value(), colour >= 0);
    if (found) {
        QCOMPARE(found->colour, colour);
        QCOMPARE(found->notify, notify);
    }
}

// An expression that backtracks without end on a long line gives up at its step limit and
// counts as no match; the next highlight is still looked for.
void TestHighlights::runawayExpressionEnds() {
    Highlighter highlighter;
    highlighter.setHighlights(
        readHighlights({u"/(a+)+$/=red,notify"_s, u"/(x|xx)+y/=blue"_s, u"tail=green"_s})
            .highlights);
    // The "!" keeps the first expression from ending at the run of "a", which can be split in
    // 2^(n-1) ways, 8 for four letters; the run of "x" has no "y" after it. "tail" ends at
    // character 1806, still within the searched part.
    const QString line = QString(900, u'a') + u"!"_s + QString(900, u'x') + u" tail"_s;
    const std::optional<Highlighter::Match> found = highlighter.match(line);
    QVERIFY(found);
    QCOMPARE(found->colour, 2);
    // The first expression asks to notify, so a true flag here would mean that giving up had
    // counted as a match.
    QVERIFY(!found->notify);
}

// The dialog's save replaces the section and leaves every other line as it was.
void TestHighlights::savedSectionKeepsTheRest() {
    QTemporaryDir directory;
    const QString path = QDir(directory.path()).filePath(u"TAVOLIN.INI"_s);
    QVERIFY(writeFile(path,
                      "[Directories]\r\nProgramPath=\r\n\r\n[Highlights]\r\n; mine\r\n"
                      "old=red\r\n\r\n[Options]\r\nColours=0\r\n"));
    // Takes the directory, not the file, and returns an empty text on success.
    QCOMPARE(saveHighlights(directory.path(), {{u"Bob"_s, 3, true}, {u"/x=y/"_s, 8, false}}),
             QString());
    // The new entries take the place of "old=red", while the note above it and the blank line that
    // ends the section stay.
    QCOMPARE(readFile(path), QByteArray("[Directories]\r\nProgramPath=\r\n\r\n[Highlights]\r\n"
                                        "; mine\r\nBob=yellow,notify\r\n/x=y/=grey\r\n\r\n"
                                        "[Options]\r\nColours=0\r\n"));
}

QTEST_GUILESS_MAIN(TestHighlights)
#include "tst_highlights.moc"
