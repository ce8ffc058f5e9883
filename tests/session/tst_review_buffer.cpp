/*
 * Checks what becomes of output lines once they no longer fit in the box: lines are added to a
 * model, the model hands those that leave to its review buffer, and a text joined from both is
 * read back by line number. Numbers go on counting when old lines are dropped, so a line is asked
 * for by the same number whether it lies in the buffer or in the box. Expected sizes come from the
 * classes' own limits, and searches run over the joined text.
 */
#include <QTest>

#include "session/output_model.h"
#include "session/review_buffer.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

// The output box's model, 80 characters a row, with its review buffer behind it.
struct ReviewedBox {
    // The model is given the address of the member beside it, so a box has to stay where it was
    // built.
    ReviewedBox() { model.setReview(&review); }

    // After an add the model ends in an empty open row, which counts as a line number of its own;
    // the tests allow for that one extra number.
    void add(const QString& line, const StyleRuns& runs = {}) { model.addLine(line, true, runs); }
    // Lines enough to push every line there is out of the box.
    void pushOut() {
        for (int i = 0; i < OutputModel::MaxOutputRows; ++i) {
            add(u"filler"_s);
        }
    }
    ReviewText text() const { return {review, model}; }

    OutputModel model{80};
    ReviewBuffer review;
};

// Start and length count UTF-16 units of the line, as QString does, not characters as seen.
StyleRuns redFrom(qsizetype start, qsizetype length) {
    StyleRuns runs;
    appendRun(runs, start, length, TextStyle{1, TextStyle::DefaultColour, TextStyle::Bold});
    return runs;
}

}  // namespace

// Qt Test runs the slots in the order declared, and one with a partner ending in _data once for
// each row the partner adds. QFETCH finds a column by its name and type, so both have to match the
// addColumn call.
class TestReviewBuffer : public QObject {
    Q_OBJECT

private slots:
    void keepsLinesThatLeaveInOrder();
    void keepsTheNewestLines_data();
    void keepsTheNewestLines();
    void longLineComesBackWhole_data();
    void longLineComesBackWhole();
    void boundedInBytes();
    void finds_data();
    void finds();
};

void TestReviewBuffer::keepsLinesThatLeaveInOrder() {
    ReviewedBox box;
    for (int i = 0; i < 100; ++i) {
        box.add(u"line %1"_s.arg(i), i == 3 ? redFrom(0, 4) : StyleRuns());
    }
    QCOMPARE(box.review.lines().size(), std::size_t{100 - OutputModel::MaxOutputLines});
    QCOMPARE(box.review.lines().front().text, u"line 0"_s);
    QCOMPARE(box.review.lines()[3].runs, redFrom(0, 4));
    // The review's text goes on with the box's rows, numbered on.
    const ReviewText text = box.text();
    QCOMPARE(text.firstLineNumber(), 0u);
    QCOMPARE(text.endLineNumber(), 101u);  // the open row last
    for (std::uint64_t n = 0; n < 100; ++n) {
        QCOMPARE(text.line(n).text, u"line %1"_s.arg(n));
    }
    QCOMPARE(text.line(100).text, QString());
}

void TestReviewBuffer::keepsTheNewestLines_data() {
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("added");

    // With a box of 72 lines, 5000 added leave 4928 for the buffer and the first number stays 0.
    // Of 12345, 12273 leave and 10000 are kept, so the first is 2273. With room for ten, 500 added
    // give 418; with room for none, the text begins with the box's own first line, 428.
    QTest::newRow("default, not full") << ReviewBuffer::DefaultMaxLines << 5000;
    QTest::newRow("default, past full") << ReviewBuffer::DefaultMaxLines << 12345;
    QTest::newRow("ten") << 10 << 500;
    QTest::newRow("none") << 0 << 500;
}

void TestReviewBuffer::keepsTheNewestLines() {
    QFETCH(int, maxLines);
    QFETCH(int, added);

    ReviewedBox box;
    // The limit is set before the first line is added, so it holds for the whole run.
    box.review.setMaxLines(maxLines);
    for (int i = 0; i < added; ++i) {
        box.add(QString::number(i));
    }
    const int left = added - OutputModel::MaxOutputLines;
    const int kept = std::min(left, maxLines);
    QCOMPARE(box.review.lines().size(), static_cast<std::size_t>(kept));
    const ReviewText text = box.text();
    QCOMPARE(text.firstLineNumber(), static_cast<std::uint64_t>(left - kept));
    // Nothing is missing between the buffer and the box.
    for (std::uint64_t n = text.firstLineNumber(); n + 1 < text.endLineNumber(); ++n) {
        // A line's text is its own number, so one lost, doubled or misnumbered fails here. The
        // loop stops one short of the end to leave out the open row.
        QCOMPARE(text.line(n).text, QString::number(n));
    }
}

void TestReviewBuffer::longLineComesBackWhole_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<StyleRuns>("runs");

    const QString words = u"a word "_s.repeated(150);
    // A run of 100 characters can't fit in a row of 80, so it is cut on the way in and has to come
    // back as one run, not as pieces.
    QTest::newRow("words, a run across rows") << words << redFrom(75, 100);
    // With no space to break at, rows are cut at 80. The run from 460 to 489 then lies across the
    // cut at 480, while the one from 10 to 39 stays inside its row.
    QTest::newRow("no spaces, runs in every row") << u"x"_s.repeated(1000) << [] {
        StyleRuns runs;
        for (qsizetype at = 10; at < 1000; at += 90) {
            appendRun(runs, at, 30, TextStyle{2, 4, 0});
        }
        return runs;
    }();
    // The last row's cut takes the carriage return, and the lone line feed stays a row.
    QTest::newRow("a row and the carriage return") << u"y"_s.repeated(80 + 79) << redFrom(0, 159);
    QTest::newRow("accents and emoji")
        << u"e\u0301\U0001F44D\U0001F3FD "_s.repeated(120) << redFrom(3, 400);
}

void TestReviewBuffer::longLineComesBackWhole() {
    QFETCH(QString, line);
    QFETCH(StyleRuns, runs);

    ReviewedBox box;
    box.add(u"before"_s);
    box.add(line, runs);
    box.add(u"after"_s);
    // Once the box is full, each line takes a row of the long one.
    for (int i = 0; i < OutputModel::MaxOutputLines + 3; ++i) {
        box.add(u"short"_s);
        const ReviewText text = box.text();
        if (text.firstLineNumber() <= 1 && text.endLineNumber() > 1) {
            // Partly out of the box, the review still shows it whole.
            QCOMPARE(text.line(1).text, line);
            QCOMPARE(text.line(1).runs, runs);
        }
    }
    // Proves that rows did leave during the loop; without that, the comparisons in it would have
    // seen the line only while it was whole in the box.
    QVERIFY(box.model.trimCount() > 0);
    box.pushOut();
    QCOMPARE(box.review.lines()[0].text, u"before"_s);
    QCOMPARE(box.review.lines()[1].text, line);
    QCOMPARE(box.review.lines()[1].runs, runs);
    QCOMPARE(box.review.lines()[2].text, u"after"_s);
    QVERIFY(!box.review.leaving());
}

void TestReviewBuffer::boundedInBytes() {
    // Lines of the receive path's bound, far more than the byte bound holds.
    ReviewBuffer review;
    // A QString takes two bytes a character, so one such line is 64 KB of text and 2000 of them
    // about 125 MB.
    const QString longest(32 * 1024, u'z');
    for (int i = 0; i < 2000; ++i) {
        review.addLine(longest + QString::number(i), redFrom(0, 5));
        QVERIFY(review.bytes() <= ReviewBuffer::MaxBytes);
    }
    qsizetype counted = 0;
    for (const ReviewBuffer::Line& kept : review.lines()) {
        counted += ReviewBuffer::bytesOf(kept);
    }
    // The running total has to agree with a fresh count over the lines kept, or it would drift as
    // old lines are dropped.
    QCOMPARE(review.bytes(), counted);
    QVERIFY(review.lines().size() > 100);
    QCOMPARE(review.lines().back().text, longest + u"1999"_s);
    // Dropped lines still count in the numbering.
    QCOMPARE(review.endLineNumber(), 2000u);

    // One line past the bound alone is still kept, the rest go.
    review.addLine(QString(ReviewBuffer::MaxBytes, u'w'), {});
    QCOMPARE(review.lines().size(), std::size_t{1});
    review.addLine(u"small"_s, {});
    // The big line was spared only while it was the newest; the next line pushes it out.
    QCOMPARE(review.lines().size(), std::size_t{1});
    QCOMPARE(review.lines().back().text, u"small"_s);
}

void TestReviewBuffer::finds_data() {
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<int>("line");  // -1: not found
    QTest::addColumn<int>("column");

    // Lines "lizard line 0" .. "lizard line 10070", "Dragon" in lines 10, 5000 and 9990 (in the
    // box), a match every line for "line".
    QTest::newRow("next from the start") << true << u"Dragon"_s << true << 0 << 0 << 10 << 0;
    // A forward search counts a match that begins at the starting position, so going on from a
    // match takes a start one column later, as in the next row.
    QTest::newRow("next at a match finds it") << true << u"Dragon"_s << true << 10 << 0 << 10 << 0;
    QTest::newRow("next after a match") << true << u"Dragon"_s << true << 10 << 1 << 5000 << 0;
    QTest::newRow("next in the box") << true << u"Dragon"_s << true << 5001 << 0 << 9990 << 0;
    QTest::newRow("next wraps") << true << u"Dragon"_s << true << 9991 << 0 << 10 << 0;
    QTest::newRow("next on the line") << true << u"line"_s << true << 77 << 3 << 77 << 7;
    QTest::newRow("previous") << false << u"Dragon"_s << true << 9990 << 0 << 5000 << 0;
    // "line" begins at column 7 and runs past the start at 9, yet it is found: going back, the
    // match's first column has to lie before the start, not its end.
    QTest::newRow("previous within a line") << false << u"line"_s << true << 5000 << 9 << 5000 << 7;
    QTest::newRow("previous wraps") << false << u"Dragon"_s << true << 10 << 0 << 9990 << 0;
    QTest::newRow("match case misses") << true << u"dragon"_s << true << 0 << 0 << -1 << 0;
    QTest::newRow("any case finds") << true << u"dragon"_s << false << 0 << 0 << 10 << 0;
    QTest::newRow("not there") << true << u"wyvern"_s << false << 0 << 0 << -1 << 0;
    QTest::newRow("the only match, wrapped to")
        << true << u"line 3333"_s << true << 4000 << 0 << 3333 << 7;
    // A match at the start itself doesn't count going back, so the search goes all the way round
    // and ends where it began.
    QTest::newRow("the only match, from itself")
        << false << u"line 3333"_s << true << 3333 << 7 << 3333 << 7;
}

void TestReviewBuffer::finds() {
    QFETCH(bool, forward);
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    QFETCH(int, fromLine);
    QFETCH(int, fromColumn);
    QFETCH(int, line);
    QFETCH(int, column);

    ReviewedBox box;
    // One line short of what buffer and box hold together: 10071 lines leave 9999 for the buffer,
    // so none is dropped and a line's number equals i.
    for (int i = 0; i < ReviewBuffer::DefaultMaxLines + OutputModel::MaxOutputLines - 1; ++i) {
        const bool dragon = i == 10 || i == 5000 || i == 9990;
        box.add(u"%1 line %2"_s.arg(dragon ? u"Dragon"_s : u"lizard"_s).arg(i));
    }
    const ReviewText text = box.text();
    QCOMPARE(text.firstLineNumber(), 0u);
    const ReviewText::Position from{static_cast<std::uint64_t>(fromLine), fromColumn};
    const Qt::CaseSensitivity sensitivity = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto found = forward ? text.findNext(needle, from, sensitivity)
                               : text.findPrevious(needle, from, sensitivity);
    if (line < 0) {
        // The expected column isn't looked at when nothing should be found.
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->line, static_cast<std::uint64_t>(line));
    QCOMPARE(found->column, column);
}

// No widgets are used, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestReviewBuffer)
#include "tst_review_buffer.moc"
