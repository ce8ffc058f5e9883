#include <QApplication>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>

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
    return rows.join(QLatin1Char('\n'));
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
    for (int i = 0; i < 2000; ++i) {
        const qsizetype length = random.bounded(3) == 0 ? random.bounded(250) : random.bounded(60);
        QString text;
        for (qsizetype c = 0; c < length; ++c) {
            text += random.bounded(7) == 0 ? QLatin1Char(' ') : QChar(u'a' + random.bounded(26));
        }
        model.addLine(text, random.bounded(4) != 0);
        // Sometimes several lines, sometimes a whole box's worth, pass between updates.
        if (random.bounded(random.bounded(2) == 0 ? 3 : 120) == 0) {
            view.sync(model);
            QCOMPARE(box.toPlainText(), viewText(model));
        }
    }
    view.sync(model);
    QCOMPARE(box.toPlainText(), viewText(model));
}

QTEST_MAIN(TestOutputView)
#include "tst_output_view.moc"
