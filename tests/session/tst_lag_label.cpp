#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <limits>

#include "session/lag_label.h"
#include "text_fit.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;

namespace {

// What `text` takes in the application's font, ink and all.
int inkWidth(const QString& text) {
    const QFontMetrics metrics(QApplication::font());
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

const QRect Panel(100, 10, 80, 15);

}  // namespace

class TestLagLabel : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void captionFitsBetweenItsBounds_data();
    void captionFitsBetweenItsBounds();
    void followsItsBounds();
};

void TestLagLabel::captionFitsBetweenItsBounds_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("stripEnd");      // where the strip ends, the parent 50 pixels further
    QTest::addColumn<int>("neighbourEnd");  // where the field to the left ends
    QTest::addColumn<int>("panelLeft");
    QTest::addColumn<bool>("movesLeft");
    QTest::addColumn<int>("form");  // of lag_meter::captionForms(): 0 the whole caption

    const QString wait = lag_meter::caption(99999999);
    const QString longest = lag_meter::caption(std::numeric_limits<int>::max());
    const QStringList forms = lag_meter::captionForms(longest);
    QCOMPARE(forms.size(), 3);
    QTest::newRow("room to the right") << wait << 1000 << 60 << 100 << false << 0;
    QTest::newRow("at the strip's end") << wait << 250 << 20 << 100 << true << 0;
    QTest::newRow("the longest wait at the strip's end")
        << longest << 250 << 20 << 100 << true << 0;
    // Rooms a little wider than what each form takes, beginning at the panel or left of it.
    for (const int form : {1, 2}) {
        const int end = 100 + inkWidth(forms[form]) + 2;
        QTest::addRow("room for form %d", form) << longest << end << 100 << 100 << false << form;
        QTest::addRow("room for form %d, the panel further right", form)
            << longest << end << 100 << 110 << true << form;
    }
}

// The whole caption shows, ink and all, between the neighbour and the strip's end; where it
// cannot, it shows in the most words that fit, and the whole of it is the tool tip and the
// accessible name.
void TestLagLabel::captionFitsBetweenItsBounds() {
    QFETCH(QString, caption);
    QFETCH(int, stripEnd);
    QFETCH(int, neighbourEnd);
    QFETCH(int, panelLeft);
    QFETCH(bool, movesLeft);
    QFETCH(int, form);

    QWidget window;
    window.resize(stripEnd + 50, 40);
    auto* strip = new QWidget(&window);
    strip->setGeometry(0, 5, stripEnd, 25);
    auto* neighbour = new QWidget(&window);
    neighbour->setGeometry(10, 10, neighbourEnd - 10 - 4, 15);
    const QRect panel = Panel.translated(panelLeft - Panel.left(), 0);
    auto* lag = new LagLabel(panel, &window);
    lag->setBounds(strip, neighbour);
    lag->setCaption(caption);

    const QRect grown = lag->geometry();
    const QStringList faults = inkOutside(lag, QRect(neighbourEnd, 0, stripEnd - neighbourEnd, 40));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QVERIFY(grown.left() >= neighbourEnd && grown.right() < stripEnd);
    QCOMPARE(grown.top(), panel.top());
    QCOMPARE(grown.height(), panel.height());
    QVERIFY(grown.width() > panel.width());
    QCOMPARE(grown.left() < panel.left(), movesLeft);
    QCOMPARE(lag->caption(), caption);
    QCOMPARE(lag->text(), lag_meter::captionForms(caption).at(form));
    const QString whole = form == 0 ? QString() : caption;
    QCOMPARE(lag->toolTip(), whole);
    QCOMPARE(lag->accessibleName(), whole);

    // The caption of no wait brings the field back to its panel.
    lag->setCaption(lag_meter::restCaption());
    QCOMPARE(lag->geometry(), panel);
    QCOMPARE(lag->text(), lag_meter::restCaption());
    QCOMPARE(lag->toolTip(), QString());
}

// When the field to the left grows or the strip shrinks, the caption is fitted again.
void TestLagLabel::followsItsBounds() {
    QWidget window;
    window.resize(400, 40);
    auto* strip = new QWidget(&window);
    strip->setGeometry(0, 5, 350, 25);
    auto* neighbour = new QWidget(&window);
    neighbour->setGeometry(10, 10, 10, 15);
    auto* lag = new LagLabel(Panel, &window);
    lag->setBounds(strip, neighbour);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString longest = lag_meter::caption(std::numeric_limits<int>::max());
    lag->setCaption(longest);
    QCOMPARE(lag->text(), longest);
    const QString fewest = lag_meter::captionForms(longest).back();
    neighbour->resize(Panel.left() - 10 - 4, 15);
    strip->resize(Panel.left() + inkWidth(fewest) + 2, 25);
    QCOMPARE(lag->text(), fewest);
    QVERIFY(lag->geometry().left() > neighbour->geometry().right());
    QVERIFY(lag->geometry().right() < strip->width());
}

QTEST_MAIN(TestLagLabel)
#include "tst_lag_label.moc"
