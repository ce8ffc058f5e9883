/*
 * Checks that OutputView keeps a QPlainTextEdit equal to an OutputModel, in text and in the format
 * of each character. Random lines with random style runs go into the model, and the view is
 * brought up to date at random moments, so that one update has to cover several changes. The text
 * is compared first, because formatsMatch walks the document's blocks and the model's rows side by
 * side and relies on their lengths being equal.
 */
#include <QApplication>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>

#include "session/output_model.h"
#include "session/output_view.h"
#include "window_helpers.h"

using namespace tavolin;

namespace {

QString viewText(const OutputModel& model) {
    QStringList rows;
    for (const auto& row : model.rows()) {
        rows << row.text;
    }
    // No line feed follows the last row, just as toPlainText puts one between blocks and none
    // after the last.
    return rows.join(QLatin1Char('\n'));
}

// A format as the test compares it: colours, weight and underline.
QString describe(const QTextCharFormat& format) {
    // A colour that is not set stays an empty field. Read from the format anyway, it would come
    // out as black and look the same as black set on purpose. Red text alone gives #ff0000//400/0.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name()
                                                              : QString(),
             format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color().name()
                                                              : QString())
        .arg(format.fontWeight())
        .arg(format.fontUnderline());
}

// Whether each character's format in the box, row by row, is what its row's runs say; a row's
// runs are left out when `colours` is off.
bool formatsMatch(const QPlainTextEdit& box, const OutputModel& model, bool colours) {
    QTextBlock block = box.document()->firstBlock();
    for (const auto& row : model.rows()) {
        // Characters that no fragment covers keep the empty string, which no described format
        // equals, so a gap shows as a difference.
        QStringList shown(row.text.size(), QString());
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            const QString format = describe(piece.charFormat());
            for (int i = 0; i < piece.length(); ++i) {
                // A fragment's position counts from the start of the document, so the block's own
                // position is taken off to get the index in the row.
                shown[piece.position() - block.position() + i] = format;
            }
        }
        QStringList expected(row.text.size(), describe(QTextCharFormat()));
        for (const StyleRun& run : colours ? row.runs : StyleRuns()) {
            const QString format = describe(StyleFormats::formatFor(run.style));
            for (qsizetype i = run.start; i < run.end(); ++i) {
                expected[i] = format;
            }
        }
        if (shown != expected) {
            qWarning() << "row" << &row - &model.rows().front() << shown << expected;
            return false;
        }
        block = block.next();
    }
    return true;
}

// Up to three runs in random styles over `length` characters.
StyleRuns randomRuns(QRandomGenerator& random, qsizetype length) {
    StyleRuns runs;
    qsizetype at = 0;
    // The test of `at` ends the loop once the line is full and keeps an empty line from asking for
    // a random number below 0.
    for (int i = random.bounded(4); i > 0 && at < length; --i) {
        const qsizetype start = at + random.bounded(length - at);
        // In a line of 10 with start 4 the length is 1 to 6, so a run ends at 10 at the latest.
        // The next one starts at or after that end, which keeps the runs in order and apart.
        const qsizetype runLength = 1 + random.bounded(length - start);
        const TextStyle style{
            static_cast<std::uint8_t>(random.bounded(16)),
            static_cast<std::uint8_t>(random.bounded(2) == 0 ? TextStyle::DefaultColour
                                                             : random.bounded(16)),
            static_cast<std::uint8_t>(random.bounded(8))};
        appendRun(runs, start, runLength, style);
        at = start + runLength;
    }
    return runs;
}

}  // namespace

class TestOutputView : public QObject {
    Q_OBJECT
private slots:
    void init() { tavolin::testing::failOnUnexpectedWarnings(); }
    void viewFollowsTheModel_data();
    void viewFollowsTheModel();
};

void TestOutputView::viewFollowsTheModel_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 6; ++seed) {
        QTest::addRow("seed %u", seed) << seed;
    }
}

void TestOutputView::viewFollowsTheModel() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QPlainTextEdit box;
    OutputModel model(80);
    OutputView view(box);
    bool colours = true;
    for (int i = 0; i < 2000; ++i) {
        const qsizetype length = random.bounded(3) == 0 ? random.bounded(250) : random.bounded(60);
        QString text;
        for (qsizetype c = 0; c < length; ++c) {
            text += random.bounded(7) == 0 ? QLatin1Char(' ') : QChar(u'a' + random.bounded(26));
        }
        // One line in three in colour, in places; plain text after colour stays plain.
        const StyleRuns runs = random.bounded(3) == 0 ? randomRuns(random, length) : StyleRuns();
        // One line in four is left open, so the next text and its runs continue the same row.
        model.addLine(text, random.bounded(4) != 0, runs);
        // Sometimes several lines, sometimes a whole box's worth, pass between updates.
        if (random.bounded(random.bounded(2) == 0 ? 3 : 120) == 0) {
            view.sync(model);
            QCOMPARE(box.toPlainText(), viewText(model));
            QVERIFY(formatsMatch(box, model, colours));
        }
        // Now and then colours go off or on: the rows are shown anew.
        if (random.bounded(400) == 0) {
            colours = !colours;
            // Lines may have come in since the last sync, so this call has to bring the text up to
            // date as well as the formats.
            view.setColours(colours, model);
            QCOMPARE(box.toPlainText(), viewText(model));
            QVERIFY2(formatsMatch(box, model, colours), "after colours went off or on");
        }
    }
    // Takes in the lines added since the last random update.
    view.sync(model);
    QCOMPARE(box.toPlainText(), viewText(model));
    QVERIFY(formatsMatch(box, model, colours));
}

QTEST_MAIN(TestOutputView)
#include "tst_output_view.moc"
