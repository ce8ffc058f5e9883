#include <QLabel>
#include <QTest>

#include "ui/plain_tool_tip.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

class TestPlainToolTip : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void showsTheWordsAsTheyAre_data();
    void showsTheWordsAsTheyAre();
    void noTipWithoutText();
};

void TestPlainToolTip::showsTheWordsAsTheyAre_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"COM 3: /dev/ttyUSB0 (no access)"_s;
    QTest::newRow("a picture from the disk and a link")
        << u"<img src='/etc/hosts'><a href='http://x'>go</a>"_s;
    QTest::newRow("entities and quotes") << u"fish &amp; chips &lt; \"5\" 'p'"_s;
    QTest::newRow("lines, spaces and a tab kept")
        << u"Status: dial failed\n  two spaces\tand a tab\n\nafter an empty line"_s;
    QTest::newRow("what Qt takes for rich text at its start") << u"<qt>Hall</qt>"_s;
}

// The tip that comes up says the text's own words, in a label or a button alike; the widget
// still holds the text itself.
void TestPlainToolTip::showsTheWordsAsTheyAre() {
    QFETCH(QString, text);
    QWidget window;
    auto* label = new QLabel(u"Hall"_s, &window);
    label->setGeometry(10, 10, 80, 20);
    window.show();
    setPlainToolTip(*label, text);
    QCOMPARE(label->toolTip(), text);
    QCOMPARE(shownToolTip(label), text);
    // A tip set later the usual way is shown plain as well.
    label->setToolTip(text + u" <b>again</b>"_s);
    QCOMPARE(shownToolTip(label), text + u" <b>again</b>"_s);
}

void TestPlainToolTip::noTipWithoutText() {
    QWidget window;
    auto* label = new QLabel(u"Hall"_s, &window);
    label->setGeometry(10, 10, 80, 20);
    window.show();
    setPlainToolTip(*label, u"<b>x</b>"_s);
    QVERIFY(!shownToolTip(label).isEmpty());
    setPlainToolTip(*label, QString());
    QCOMPARE(shownToolTip(label), QString());
}

QTEST_MAIN(TestPlainToolTip)
#include "tst_plain_tool_tip.moc"
