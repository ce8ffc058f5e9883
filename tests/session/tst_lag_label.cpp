/*
 * Checks how a LagLabel fits its geometry to its caption: it widens past its panel when the text
 * needs it, shifts left when the parent's right edge is in the way, and returns to the panel for a
 * short caption. Expected widths come from the label's own sizeHint, while the two flags in each
 * data row make sure the growth or shift really happened.
 */
#include <QSignalSpy>
#include <QTest>

#include "session/lag_label.h"
#include "window_helpers.h"

using namespace tavolin;

class TestLagLabel : public QObject {
    Q_OBJECT
private slots:
    void init() { tavolin::testing::failOnUnexpectedWarnings(); }
    void captionGrowsPastItsPanel_data();
    void captionGrowsPastItsPanel();
};

void TestLagLabel::captionGrowsPastItsPanel_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("parentWidth");
    QTest::addColumn<bool>("grows");
    QTest::addColumn<bool>("movesLeft");

    const QString wait = QStringLiteral(" Current Lag: 99999999 secs");
    QTest::newRow("room to the right") << wait << 1000 << true << false;
    // The panel covers x from 100 to 240, so this parent leaves only 10 pixels on the right before
    // the label must shift.
    QTest::newRow("at the parent's edge") << wait << 250 << true << true;
    QTest::newRow("wider than the parent") << wait + wait + wait << 250 << true << true;
    QTest::newRow("short caption")
        << QStringLiteral(" Current Lag: 1 secs") << 250 << false << false;
}

void TestLagLabel::captionGrowsPastItsPanel() {
    QFETCH(QString, caption);
    QFETCH(int, parentWidth);
    QFETCH(bool, grows);
    QFETCH(bool, movesLeft);

    QWidget strip;
    strip.resize(parentWidth, 40);
    const QRect panel(100, 10, 140, 15);
    auto* lag = new LagLabel(panel, &strip);
    lag->setCaption(caption);
    const QRect grown = lag->geometry();
    const int width = std::max(panel.width(), lag->sizeHint().width());
    // The whole caption shows, as far inside the parent as it fits, never left of it.
    QCOMPARE(grown.width(), width);
    QCOMPARE(grown.top(), panel.top());
    QCOMPARE(grown.height(), panel.height());
    // In a parent 250 wide, a 200 wide label starts at min(100, 50) = 50; one 600 wide would start
    // at -350, which max raises to 0.
    QCOMPARE(grown.left(), std::max(0, std::min(panel.left(), parentWidth - width)));
    QCOMPARE(grown.width() > panel.width(), grows);
    QCOMPARE(grown.left() < panel.left(), movesLeft);

    // The caption of no wait brings the field back to its panel.
    lag->setCaption(QStringLiteral(" Current Lag:"));
    QCOMPARE(lag->geometry(), panel);
}

QTEST_MAIN(TestLagLabel)
#include "tst_lag_label.moc"
