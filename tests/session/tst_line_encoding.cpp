#include <QTest>

#include "session/line_encoding.h"

using tavolin::toLineBytes;

class TestLineEncoding : public QObject {
    Q_OBJECT
private slots:
    void highBytes_data();
    void highBytes();
    void text_data();
    void text();
};

void TestLineEncoding::highBytes_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("byte");

    // Bytes 0x80..0x9F of the Windows character set; the five it leaves free carry the control
    // character of the same number.
    const char16_t table[32] = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};
    for (int i = 0; i < 32; ++i) {
        QTest::addRow("0x%02X", 0x80 + i) << QString(QChar(table[i])) << 0x80 + i;
    }
}

void TestLineEncoding::highBytes() {
    QFETCH(QString, character);
    QFETCH(int, byte);
    QCOMPARE(toLineBytes(character), QByteArray(1, static_cast<char>(byte)));
}

void TestLineEncoding::text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("plain") << QStringLiteral("look\r") << QByteArray("look\r");
    QTest::newRow("Latin-1 range")
        << QStringLiteral("caf\u00e9 \u00a0\u00ff") << QByteArray("caf\xe9 \xa0\xff");
    QTest::newRow("typographic quotes and dashes")
        << QStringLiteral("\u2019\u201c\u201d\u2013\u2026\u20ac")
        << QByteArray("\x92\x93\x94\x96\x85\x80");
    QTest::newRow("control character without a glyph in the set")
        << QStringLiteral("\u0080\u009f") << QByteArray("??");
    QTest::newRow("outside the set") << QStringLiteral("\u0101\u4e2d") << QByteArray("??");
    QTest::newRow("outside the basic plane is one question mark")
        << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("NUL") << QString(QChar(0)) << QByteArray(1, '\0');
}

void TestLineEncoding::text() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toLineBytes(text), bytes);
}

QTEST_GUILESS_MAIN(TestLineEncoding)
#include "tst_line_encoding.moc"
