/*
 * Checks, row by row, that withoutLayoutControls() drops the invisible characters that steer text
 * direction, joining or byte order and leaves the rest of a string as it was. Each row pairs an
 * input with the exact text that must remain.
 */
#include <QTest>

#include "session/layout_controls.h"

using namespace Qt::StringLiterals;

class TestLayoutControls : public QObject {
    Q_OBJECT
private slots:
    void stripped_data();
    void stripped();
};

void TestLayoutControls::stripped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");

    QTest::newRow("plain") << u"Town Square"_s << u"Town Square"_s;
    QTest::newRow("marks: left-to-right, right-to-left, Arabic letter")
        << u"a\u200eb\u200fc\u061cd"_s << u"abcd"_s;
    QTest::newRow("embeddings, overrides and their pop")
        << u"\u202aa\u202bb\u202cc\u202dd\u202ee"_s << u"abcde"_s;
    QTest::newRow("isolates and their pop") << u"\u2066a\u2067b\u2068c\u2069d"_s << u"abcd"_s;
    QTest::newRow("zero-width space, non-joiner and joiner")
        << u"a\u200bb\u200cc\u200dd"_s << u"abcd"_s;
    QTest::newRow("byte-order mark anywhere") << u"\ufeffHall\ufeff"_s << u"Hall"_s;
    // QCOMPARE holds a null and an empty QString equal, so either passes here.
    QTest::newRow("only controls") << u"\u202e\u2066\ufeff"_s << QString();
    // Their neighbours stay: the word joiner, the soft hyphen, the line separator, Hebrew and
    // Arabic letters, an emoji outside the basic plane.
    QTest::newRow("neighbours kept") << u"\u2060\u00ad\u2028\u05d0\u0627\u202f\U0001F600"_s
                                     << u"\u2060\u00ad\u2028\u05d0\u0627\u202f\U0001F600"_s;
}

void TestLayoutControls::stripped() {
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QCOMPARE(tavolin::withoutLayoutControls(text), kept);
}

QTEST_GUILESS_MAIN(TestLayoutControls)
#include "tst_layout_controls.moc"
