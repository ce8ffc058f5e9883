/*
 * Checks an output box that shows lines in rows of fixed width and drops rows from the top once it
 * holds too many lines or too many screen rows. Most tests feed lines into an OutputModel and
 * compare its rows, counts and style runs with values worked out by hand. The last test adds the
 * same random lines to the model and to ReferenceBox, which keeps the whole box as one string, and
 * compares the two texts after each call. Width is counted in graphemes by the model but in QChars
 * by ReferenceBox, so that comparison uses only letters and spaces that are one of each.
 */
#include <QRandomGenerator>
#include <QTest>

#include "receive_recorder.h"
#include "session/output_model.h"

using namespace tavolin;

namespace {

// The box as one string, kept line by line the plain way: select the first row, remove it,
// append at the end; while the lines take too many rows of the box, remove more top rows (and
// a line whose row did so while it was shown in pieces has dropped its row already).
class ReferenceBox {
public:
    explicit ReferenceBox(int charsPerLine) : charsPerLine_(charsPerLine) {}

    // The two limits act at different moments: the line limit drops one top row before the text is
    // appended, the row limit drops as many as needed afterwards. Swapping them could change which
    // rows survive.
    void addLine(const QString& line, bool lineEnd) {
        // With the count full and openRowDropped_ set, neither branch runs: the row limit has
        // already taken a top row on behalf of this line, so a second drop here would remove one
        // too many.
        if (lineEnd && count_ >= OutputModel::MaxOutputLines && !openRowDropped_) {
            dropTopRow();
        } else if (lineEnd && count_ < OutputModel::MaxOutputLines) {
            ++count_;
        }
        text_ += line;
        if (lineEnd) {
            text_ += QStringLiteral("\r\n");
            openRowDropped_ = false;
        }
        // The line feed test also ends the loop. Without a line feed dropTopRow removes nothing,
        // so a single open row longer than the whole box would spin here forever.
        while (screenRows() > OutputModel::MaxOutputRows && text_.contains(QLatin1Char('\n'))) {
            dropTopRow();
            // Only an unfinished line remembers the drop. When the line end came with this call,
            // the line has already been through the count check above.
            openRowDropped_ = openRowDropped_ || !lineEnd;
        }
    }
    QString text() const { return text_; }

private:
    void dropTopRow() {
        const qsizetype lineFeed = text_.indexOf(QLatin1Char('\n'));
        qsizetype length = lineFeed + 1;  // 0 when there is none
        // The length includes the line end. With 80 a row, 78 characters and "\r\n" make 80 and go
        // whole, while 79 make 81 and are cut like a long line.
        if (length > charsPerLine_) {
            length = wrapPoint(text_.left(length));
        }
        text_.remove(0, length);
    }

    // Counts the line end as characters of its row and gives the text after the last line feed at
    // least one row. So "ab\r\n" takes two rows: one for the line and one for the empty open row.
    qsizetype screenRows() const {
        qsizetype rows = 0;
        for (qsizetype start = 0;;) {
            const qsizetype lineFeed = text_.indexOf(QLatin1Char('\n'), start);
            const qsizetype end = lineFeed < 0 ? text_.size() : lineFeed + 1;
            // Division rounded up: 80 characters give 1 row and 81 give 2. The minimum of 1 is for
            // an empty open row.
            rows += std::max<qsizetype>(1, (end - start + charsPerLine_ - 1) / charsPerLine_);
            if (lineFeed < 0) {
                return rows;
            }
            start = end;
        }
    }

    // Returns how many characters the first row takes, including the space it breaks at. The
    // search starts one past the width, so 80 letters followed by a space are cut at 81 and the
    // space leaves with them.
    qsizetype wrapPoint(const QString& selected) const {
        for (qsizetype i = charsPerLine_ + 1; i >= 1; --i) {
            if (i <= selected.size() && selected[i - 1] == QLatin1Char(' ')) {
                return i;
            }
        }
        // Without a space the row is cut at exactly the width, even inside the line end: a line of
        // 79 loses its carriage return and leaves "\n" behind.
        return charsPerLine_;
    }

    QString text_;
    // Lines completed so far, up to MaxOutputLines. It never goes down, even when the row limit
    // removes whole lines, so once full each further line end costs a top row unless
    // openRowDropped_ is set.
    int count_ = 0;
    // True while the open line has already pushed out a top row through the row limit; cleared
    // when its line end arrives.
    bool openRowDropped_ = false;
    int charsPerLine_;
};

QString line(qsizetype length, QChar fill = QLatin1Char('a')) {
    return QString(length, fill);
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table first, and the
// slot of the same name then runs once for each of its rows.
class TestOutputModel : public QObject {
    Q_OBJECT
private slots:
    void charsPerLineForTheLaidOutBox();
    void seventyThirdLineDropsTheTopRow_data();
    void seventyThirdLineDropsTheTopRow();
    void longLinesCannotGrowTheBox();
    void rowShownInPiecesLeavesTheSameBox();
    void wrapsByGraphemes_data();
    void wrapsByGraphemes();
    void rowsCountGraphemes_data();
    void rowsCountGraphemes();
    void longLineLeavesRowByRow_data();
    void longLineLeavesRowByRow();
    void topRowTrimKeepsItsRuns_data();
    void topRowTrimKeepsItsRuns();
    void rowInPiecesJoinsItsRuns();
    void matchesTheLineByLineBox_data();
    void matchesTheLineByLineBox();
};

void TestOutputModel::charsPerLineForTheLaidOutBox() {
    // Taking off 240 and dividing by 13 * 8.25 gives about 79.6, so the result has to be rounded
    // to the nearest number, not cut down to 79.
    QCOMPARE(OutputModel::charsPerLineFor(8775, 8.25), 80);
    // An exact half goes to the even neighbour.
    QCOMPARE(OutputModel::charsPerLineFor(240 + 13 * 21, 2.0), 10);
    // By the same sum these two are 10.5 and 11.5. Both are needed: rounding halves up would give
    // 11 and 12, rounding them down 10 and 11.
    QCOMPARE(OutputModel::charsPerLineFor(240 + 13 * 23, 2.0), 12);
}

void TestOutputModel::seventyThirdLineDropsTheTopRow_data() {
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("firstRowAfter");  // what is left of the first line

    QTest::newRow("short first line goes whole") << QStringLiteral("short") << QStringLiteral("1");
    const QString words = QStringLiteral("word ").repeated(30);  // 150 characters
    // Every fifth character is a space, so the 80th is one and the cut falls right after it.
    QTest::newRow("long first line loses its first row up to the last space")
        << words << words.mid(80);
    QTest::newRow("long first line without spaces loses exactly one row")
        << line(100, QLatin1Char('x')) << line(20, QLatin1Char('x'));
    // 79 characters and the line end make 81, one too many for a row. The cut of 80 takes the text
    // and the carriage return, so the row stays with empty text.
    QTest::newRow("a line of 79 keeps its lone line feed") << line(79) << QString();
    QTest::newRow("a line of 78 counts as one row") << line(78) << QStringLiteral("1");
}

void TestOutputModel::seventyThirdLineDropsTheTopRow() {
    QFETCH(QString, firstLine);
    QFETCH(QString, firstRowAfter);
    OutputModel model(80);
    model.addLine(firstLine, true);
    for (int i = 1; i < OutputModel::MaxOutputLines; ++i) {
        model.addLine(QString::number(i), true);
    }
    // The box is exactly full here and nothing may have been dropped yet.
    QCOMPARE(model.rows().front().text, firstLine);
    model.addLine(QStringLiteral("last"), true);
    QCOMPARE(model.rows().front().text, firstRowAfter);
    // The count stays at the limit even where the drop took only part of the first line.
    QCOMPARE(model.OutputLineCount(), OutputModel::MaxOutputLines);
}

void TestOutputModel::longLinesCannotGrowTheBox() {
    OutputModel model(80);
    const QString paragraph = QStringLiteral("a long description ").repeated(10);  // 3 rows
    for (int i = 0; i < 10000; ++i) {
        model.addLine(paragraph, true);
    }
    // Once the line count is full, each new line adds three rows but drops only one, so it is the
    // row limit that has to stop the growth.
    QVERIFY(model.screenRows() <= OutputModel::MaxOutputRows);
    // The lower bound catches a model that drops more than it must: the box has to stay within one
    // paragraph of the limit.
    QVERIFY(model.screenRows() > OutputModel::MaxOutputRows - 3);
    // After a line end the last row is the empty open row, not the line just added.
    QCOMPARE(model.rows().back().text, QString());
}

void TestOutputModel::rowShownInPiecesLeavesTheSameBox() {
    // Before Initialize text is shown as it comes. A row so long that the box passes its rows
    // while it grows has dropped top rows already when its carriage return comes; those count
    // for the row the completed line drops, as when the whole line comes at once. Here the
    // early drop takes two rows of the first line, so the whole line needs no second drop.
    const QString first = QString(80, QLatin1Char('y')) + QLatin1Char(' ') +
                          QString(78, QLatin1Char('y'));  // 3 rows, 2 after its first row
    // 17121 characters: 214 full rows of 80 and one character more.
    const QString open(80 * 214 + 1, QLatin1Char('x'));   // 215 rows
    OutputModel whole(80);
    OutputModel pieces(80);
    for (OutputModel* model : {&whole, &pieces}) {
        model->addLine(first, true);
        for (int i = 1; i < OutputModel::MaxOutputLines; ++i) {
            model->addLine(QStringLiteral("a"), true);
        }
    }
    whole.addLine(open, true);
    // 10000 characters fill 125 rows exactly, so the second piece starts on a row edge.
    pieces.addLine(open.first(10000), false);
    pieces.addLine(open.sliced(10000), false);
    // An empty piece with a line end only completes the open row. It must not drop another top
    // row, since the row limit did so while the line grew.
    pieces.addLine(QString(), true);
    QCOMPARE(pieces.text(), whole.text());
    QCOMPARE(pieces.firstRowNumber(), whole.firstRowNumber());
    QCOMPARE(pieces.screenRows(), whole.screenRows());
    QVERIFY(whole.screenRows() <= OutputModel::MaxOutputRows);
    // The first line's cut falls after the space at position 81. The 78 letters left and the line
    // end make exactly one row, so a single drop shrinks the box by two rows.
    QCOMPARE(whole.rows().front().text, QString(78, QLatin1Char('y')));
}

void TestOutputModel::topRowTrimKeepsItsRuns_data() {
    // The top line in rows of 10 with its runs; after the box passes its line count by `drops`
    // lines, the top row as it is left.
    QTest::addColumn<QString>("text");
    QTest::addColumn<StyleRuns>("runs");
    QTest::addColumn<int>("drops");
    QTest::addColumn<QString>("marked");
    const QString line = QStringLiteral("0123456789abcdefghijABCDE");
    const TextStyle red{1, TextStyle::DefaultColour, 0};
    const TextStyle bold{TextStyle::DefaultColour, TextStyle::DefaultColour, TextStyle::Bold};
    // A run is start, length and style. The cut takes 10 characters, so the bold run moves from 15
    // to 5, while the red one at 2 to 6 lies wholly in front of the cut.
    QTest::newRow("a run in the dropped row goes with it")
        << line << StyleRuns{{2, 5, red}, {15, 3, bold}} << 1
        << QStringLiteral("abcde{bold}fgh{}ijABCDE");
    // The run covers 8 to 12; the two characters before the cut go and the remaining three start
    // at 0.
    QTest::newRow("a run across the cut keeps its rest")
        << line << StyleRuns{{8, 5, red}} << 1 << QStringLiteral("{fg1}abc{}defghijABCDE");
    QTest::newRow("runs past the cut move to the front")
        << line << StyleRuns{{10, 1, red}, {24, 1, bold}} << 1
        << QStringLiteral("{fg1}a{}bcdefghijABCD{bold}E{}");
    QTest::newRow("two rows dropped")
        << line << StyleRuns{{0, 25, red}} << 2 << QStringLiteral("{fg1}ABCDE{}");
    // 19 characters leave 9 after the first drop, which with the line end make 11. The second cut
    // of 10 takes those 9 and the carriage return, leaving an empty row that must hold no runs.
    QTest::newRow("the cut takes the whole text, and its runs")
        << QStringLiteral("0123456789abcdefghi") << StyleRuns{{9, 10, red}} << 2 << QString();
}

void TestOutputModel::topRowTrimKeepsItsRuns() {
    QFETCH(QString, text);
    QFETCH(StyleRuns, runs);
    QFETCH(int, drops);
    QFETCH(QString, marked);
    OutputModel model(10);
    model.addLine(text, true, runs);
    // The top line is the first one, so this adds up to MaxOutputLines + drops lines and causes
    // one drop for each line over the limit.
    for (int i = 1; i < OutputModel::MaxOutputLines + drops; ++i) {
        model.addLine(QStringLiteral("a"), true);
    }
    const OutputModel::Row& top = model.rows().front();
    QCOMPARE(testing::ReceiveRecorder::marked(top.text, top.runs), marked);
    // Checks the run itself as well as the marked text: a run must not reach past the end of the
    // shortened row.
    QVERIFY(top.runs.isEmpty() || top.runs.back().end() <= top.text.size());
}

void TestOutputModel::rowInPiecesJoinsItsRuns() {
    const TextStyle red{1, TextStyle::DefaultColour, 0};
    const TextStyle green{2, TextStyle::DefaultColour, 0};
    OutputModel model(80);
    model.addLine(QStringLiteral("ab"), false, {{1, 1, red}});
    // Run positions count from the start of the piece, so in the row these two move on by the two
    // characters already there. The red run then touches the one on "b" and both become a single
    // run.
    model.addLine(QStringLiteral("cd"), false, {{0, 1, red}, {1, 1, green}});
    model.addLine(QStringLiteral("e"), true);
    const OutputModel::Row& row = model.rows().front();
    QCOMPARE(testing::ReceiveRecorder::marked(row.text, row.runs),
             QStringLiteral("a{fg1}bc{}{fg2}d{}e"));
}

void TestOutputModel::wrapsByGraphemes_data() {
    QTest::addColumn<QString>("text");
    // The cut is an index into the QString, while the width is counted in graphemes. The two
    // differ wherever a grapheme takes several QChars.
    QTest::addColumn<int>("cut");  // WrapPoint with 10 characters a row
    const QString nine = QStringLiteral("abcdefghi");
    const QString family = QStringLiteral("\U0001f468\u200d\U0001f469\u200d\U0001f467");
    QTest::newRow("plain text") << nine + QStringLiteral("jklm") << 10;
    QTest::newRow("a combining accent on the last character of the row")
        << nine + QStringLiteral("e\u0301jklm") << 11;
    QTest::newRow("a combining accent just past the row's characters")
        << nine + QStringLiteral("je\u0301klm") << 10;
    QTest::newRow("an emoji outside the basic plane at the row's end")
        << nine + QStringLiteral("\U0001f44djkl") << 11;
    // The thumb and its skin tone are two QChars each but one grapheme together: 9 + 4 = 13.
    QTest::newRow("an emoji with a skin tone at the row's end")
        << nine + QStringLiteral("\U0001f44d\U0001f3fdjk") << 13;
    QTest::newRow("a joined family at the row's end")
        << nine + family + QStringLiteral("jk") << 9 + static_cast<int>(family.size());
    // The three emoji take 6 QChars and the accented letter 2, so the space is the ninth QChar
    // though only the fifth grapheme.
    QTest::newRow("the last space, counted in graphemes")
        << QStringLiteral("\U0001f44d\U0001f44d\U0001f44d\u00e9\u0301 xxxxxxxxxxxxxxx") << 9;
    // Nine graphemes take 18 QChars, and the tenth, which is missing, counts as one more. The cut
    // can thus reach into a line end that follows the text.
    QTest::newRow("fewer graphemes than a row: the cut passes the end")
        << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301") << 19;
}

void TestOutputModel::wrapsByGraphemes() {
    QFETCH(QString, text);
    QFETCH(int, cut);
    QCOMPARE(OutputModel::WrapPoint(text, 10), cut);
}

void TestOutputModel::rowsCountGraphemes_data() {
    QTest::addColumn<QStringList>("pieces");  // the line shown in pieces, then its line end
    QTest::addColumn<qsizetype>("screenRows");
    // Ten graphemes and the line end take two rows of ten; counted as characters, three.
    const QString accents = QStringLiteral("e\u0301").repeated(10);
    QTest::newRow("combining accents") << QStringList{accents} << qsizetype(3);
    QTest::newRow("combining accents in pieces, a mark apart from its letter")
        << QStringList{QStringLiteral("e\u0301e"), QStringLiteral("\u0301"), accents.sliced(4)}
        << qsizetype(3);
    QTest::newRow("emoji") << QStringList{QStringLiteral("\U0001f44d").repeated(10)}
                           << qsizetype(3);
    // The first indicator pairs with the one that opens the next piece, giving nine flags. With
    // the line end that is 11, so two rows, and the empty open row makes three.
    QTest::newRow("regional indicators pair as flags across pieces")
        << QStringList{QStringLiteral("\U0001f1eb"),
                       QStringLiteral("\U0001f1f7").repeated(1) +
                           QStringLiteral("\U0001f1eb\U0001f1f7").repeated(8)}
        << qsizetype(3);
    // Shown a character at a time, as before Initialize on a slow line.
    const auto apart = [](const QString& text) {
        QStringList pieces;
        for (qsizetype at = 0; at < text.size(); ++at) {
            // A surrogate pair stays in one piece, as half of it is not a character.
            const qsizetype length = text[at].isHighSurrogate() ? 2 : 1;
            pieces << text.sliced(at, length);
            at += length - 1;
        }
        return pieces;
    };
    QTest::newRow("letters without ASCII a character at a time")
        << apart(QStringLiteral("\u4e00\u2022").repeated(5)) << qsizetype(3);
    // Ten families arrive as 50 pieces. Counting each piece by itself would give 52 with the line
    // end, six rows instead of two.
    QTest::newRow("joined families a part at a time")
        << apart(QStringLiteral("\U0001f468\u200d\U0001f469\u200d\U0001f467").repeated(10))
        << qsizetype(3);
    QTest::newRow("flags a half at a time")
        << apart(QStringLiteral("\U0001f1eb\U0001f1f7").repeated(10)) << qsizetype(3);
    // U+0600 joins with the character after it, so the 30 signs and the first x are one grapheme
    // and the other nine x make ten.
    QTest::newRow("one grapheme of many parts a part at a time")
        << apart(QStringLiteral("\u0600").repeated(30) + QStringLiteral("x").repeated(10))
        << qsizetype(3);
}

void TestOutputModel::longLineLeavesRowByRow_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("accented letters") << QStringLiteral("e\u0301o\u0308 ").repeated(300);
    QTest::newRow("letters without ASCII") << QStringLiteral("\u4e00\u2022").repeated(600);
    QTest::newRow("emoji and flags")
        << QStringLiteral("\U0001f44d\U0001f3fd\U0001f1eb\U0001f1f7 x").repeated(200);
    QTest::newRow("long graphemes")
        << QString(QStringLiteral("\u0600").repeated(25) + QStringLiteral("ab")).repeated(40);
}

// A line of many rows leaves the top a row at a time: every row keeps the count of the graphemes
// it holds, and the box the rows they take.
void TestOutputModel::longLineLeavesRowByRow() {
    QFETCH(QString, line);
    OutputModel model(10);
    model.addLine(line, true);
    for (int i = 0; i < OutputModel::MaxOutputRows; ++i) {
        model.addLine(QStringLiteral("short"), true);
        qsizetype screenRows = 0;
        for (const OutputModel::Row& row : model.rows()) {
            // Recounts from the text that is left, so a count that drifts as rows are cut off
            // shows at the first wrong drop.
            QCOMPARE(row.graphemes, OutputModel::graphemeCount(row.text));
            // The line end counts as two here although Unicode takes "\r\n" as one grapheme. A
            // lone line feed is what stays when a cut took the carriage return.
            const qsizetype ending = row.ending == OutputModel::Ending::CrLf ? 2
                                     : row.ending == OutputModel::Ending::Lf ? 1
                                                                             : 0;
            screenRows += std::max<qsizetype>(1, (row.graphemes + ending + 9) / 10);
        }
        QCOMPARE(model.screenRows(), screenRows);
    }
}

void TestOutputModel::rowsCountGraphemes() {
    QFETCH(QStringList, pieces);
    QFETCH(qsizetype, screenRows);
    OutputModel model(10);
    for (const QString& piece : pieces) {
        model.addLine(piece, false);
    }
    model.addLine(QString(), true);
    // The completed line's rows and the empty open row.
    QCOMPARE(model.screenRows(), screenRows);
}

void TestOutputModel::matchesTheLineByLineBox_data() {
    QTest::addColumn<quint32>("seed");
    // The seed fixes the whole sequence, so a failing row can be run again with the same lines.
    for (quint32 seed = 1; seed <= 6; ++seed) {
        QTest::addRow("seed %u", seed) << seed;
    }
}

void TestOutputModel::matchesTheLineByLineBox() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    OutputModel model(80);
    ReferenceBox reference(80);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        // One line in four may be up to 299 characters long and wrap over several rows; the others
        // stay below 90, close to the width of 80 where the cuts are decided.
        const qsizetype length = random.bounded(4) == 0 ? random.bounded(300) : random.bounded(90);
        for (qsizetype c = 0; c < length; ++c) {
            text += random.bounded(6) == 0 ? QLatin1Char(' ') : QChar(u'a' + random.bounded(3));
        }
        // One call in five leaves the line open, so the next text joins it and the reference's
        // handling of drops in an open row is tried too.
        const bool lineEnd = random.bounded(5) != 0;
        model.addLine(text, lineEnd);
        reference.addLine(text, lineEnd);
        // Comparing after each call stops the test at the first line that makes the two differ.
        QCOMPARE(model.text(), reference.text());
    }
}

// The test class is declared in this .cpp file, so the moc output for its Q_OBJECT has to be
// included below the class.
QTEST_MAIN(TestOutputModel)
#include "tst_output_model.moc"
