/*
 * Checks the zoom steps 80, 90, 100, 110, 125, 150, 175 and 200 without a window: a stored
 * percentage is brought to the nearest step, and stepping ends at the outer ones.
 */
#include <QTest>
#include <optional>

#include "session/zoom.h"

using namespace tavolin;

class TestZoom : public QObject {
    Q_OBJECT
private slots:
    void storedValueTakesTheNearestStep_data();
    void storedValueTakesTheNearestStep();
    void stepsStopAtTheEnds();
};

void TestZoom::storedValueTakesTheNearestStep_data() {
    QTest::addColumn<std::optional<int>>("stored");
    QTest::addColumn<int>("percent");

    QTest::newRow("none") << std::optional<int>() << 100;
    QTest::newRow("a step") << std::optional(175) << 175;
    // 140 is 10 away from 150 but 15 away from 125.
    QTest::newRow("between two steps") << std::optional(140) << 150;
    // 105 is 5 away from both 100 and 110.
    QTest::newRow("as near to two: the smaller") << std::optional(105) << 100;
    QTest::newRow("past the largest") << std::optional(1000) << 200;
    QTest::newRow("zero and below") << std::optional(-50) << 80;
}

void TestZoom::storedValueTakesTheNearestStep() {
    QFETCH(std::optional<int>, stored);
    QFETCH(int, percent);
    Zoom zoom;
    zoom.load(stored);
    QCOMPARE(zoom.percent(), percent);
}

void TestZoom::stepsStopAtTheEnds() {
    Zoom zoom;
    QList<int> seen;
    // zoomIn returns false when there is no larger step, which ends the loop at 200.
    while (zoom.zoomIn()) {
        seen << zoom.percent();
    }
    QCOMPARE(seen, (QList<int>{110, 125, 150, 175, 200}));
    QVERIFY(!zoom.canZoomIn());
    // Returns whether the zoom changed: true from 200, false when already at 100.
    QVERIFY(zoom.actualSize());
    QVERIFY(!zoom.actualSize());
    seen.clear();
    while (zoom.zoomOut()) {
        seen << zoom.percent();
    }
    QCOMPARE(seen, (QList<int>{90, 80}));
    QVERIFY(!zoom.canZoomOut());
    QCOMPARE(zoom.percent(), 80);
}

QTEST_APPLESS_MAIN(TestZoom)
#include "tst_zoom.moc"
