/*
 * Tests that CaretRest stops the caret's blinking after a quiet spell, and that a key, a click or
 * the wheel starts it again. The tests read the application-wide cursor flash time, where 0 means
 * no blinking, and BlinkCounter confirms it by counting the timer events that reach a real text
 * box.
 */
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimerEvent>

#include "ui/caret_rest.h"

using namespace tavolin;

namespace {

// In milliseconds, for a full cycle of on and off, so the blink timer fires about every 100.
constexpr int FlashTime = 200;
constexpr int RestTime = 300;

// Counts the blink timer's events of a text box's caret.
class BlinkCounter : public QObject {
public:
    // The box's text control, which blinks its caret, is a child of the box's own.
    explicit BlinkCounter(QPlainTextEdit& box) {
        for (QObject* child : box.children()) {
            // The control's class is private to Qt, so it is known by the end of its class name.
            // If none matches, found() is false and the test stops there.
            if (QByteArray(child->metaObject()->className()).endsWith("TextEditControl")) {
                control_ = child;
                child->installEventFilter(this);
            }
        }
    }
    bool found() const { return control_ != nullptr; }
    // How often the caret blinked within `milliseconds`.
    int blinksWithin(int milliseconds) {
        blinks_ = 0;
        QTest::qWait(milliseconds);
        return blinks_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ && event->type() == QEvent::Timer) {
            ++blinks_;
        }
        // Let the event through, or counting would itself stop the caret.
        return false;
    }

private:
    QObject* control_ = nullptr;
    int blinks_ = 0;
};

}  // namespace

class TestCaretRest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void restsAndWakes_data();
    void restsAndWakes();
    void blinksAsBeforeWhenGone();
};

void TestCaretRest::init() {
    // CaretRest changes this setting for the whole application, so each test starts from a known
    // value.
    QApplication::setCursorFlashTime(FlashTime);
}

void TestCaretRest::restsAndWakes_data() {
    QTest::addColumn<QString>("wakeBy");
    QTest::newRow("key") << QStringLiteral("key");
    QTest::newRow("click") << QStringLiteral("click");
    QTest::newRow("wheel") << QStringLiteral("wheel");
}

void TestCaretRest::restsAndWakes() {
    QFETCH(QString, wakeBy);

    QPlainTextEdit box;
    box.resize(200, 100);
    box.show();
    box.activateWindow();
    box.setFocus();
    // The caret blinks only in a focused box of an active window, so wait for both before
    // counting.
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTRY_VERIFY(box.hasFocus());
    CaretRest rest(RestTime);
    BlinkCounter counter(box);
    QVERIFY(counter.found());
    // The rest may begin within these 400 ms, as RestTime is 300, but blinks are due before that.
    QVERIFY(counter.blinksWithin(FlashTime * 2) > 0);

    QTRY_VERIFY(rest.resting());
    QCOMPARE(QApplication::cursorFlashTime(), 0);
    QCOMPARE(counter.blinksWithin(FlashTime * 3), 0);

    if (wakeBy == QLatin1String("key")) {
        QTest::keyClick(&box, Qt::Key_A);
        QCOMPARE(box.toPlainText(), QStringLiteral("a"));
    } else if (wakeBy == QLatin1String("click")) {
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    } else {
        QWheelEvent wheel(QPointF(10, 10), box.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box.viewport(), &wheel);
    }
    // No waiting here: the input must have woken the caret by the time its delivery returns.
    QVERIFY(!rest.resting());
    QCOMPARE(QApplication::cursorFlashTime(), FlashTime);
    QVERIFY(counter.blinksWithin(FlashTime * 2) > 0);
    // And rests again after the next quiet spell.
    QTRY_VERIFY(rest.resting());
}

void TestCaretRest::blinksAsBeforeWhenGone() {
    {
        // Destroyed while resting, when the flash time is 0, so the check after the block shows
        // that the destructor restores 200.
        CaretRest rest(RestTime);
        QTRY_VERIFY(rest.resting());
    }
    QCOMPARE(QApplication::cursorFlashTime(), FlashTime);
}

QTEST_MAIN(TestCaretRest)
#include "tst_caret_rest.moc"
