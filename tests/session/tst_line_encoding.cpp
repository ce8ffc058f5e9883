/*
 * Checks toLineBytes, which turns typed text into Windows-1252 bytes, with "?" for a character the
 * set lacks. The rows for bytes 0x80 to 0x9F are built at run time from the system's iconv, so the
 * expected values don't come from the table under test. Fixed rows cover plain text, Latin-1,
 * typographic characters and text outside the set.
 */
#include <iconv.h>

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

namespace {

// The system's own converter from Windows-1252, to check the program's table against.
class SystemCp1252 {
public:
    // Naming the byte order keeps iconv from writing a byte order mark, which would upset the
    // two-byte check in character().
    SystemCp1252() : converter_(iconv_open("UTF-16LE", "CP1252")) {}
    ~SystemCp1252() {
        if (isValid()) {
            iconv_close(converter_);
        }
    }
    SystemCp1252(const SystemCp1252&) = delete;
    SystemCp1252& operator=(const SystemCp1252&) = delete;

    // iconv_open reports failure as -1 cast to iconv_t, not as null; such a value must not reach
    // iconv_close.
    bool isValid() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

    // The character `byte` stands for, or 0 when the set leaves the byte unassigned.
    char16_t character(unsigned char byte) {
        char in[1] = {static_cast<char>(byte)};
        unsigned char out[4] = {};
        char* inAt = in;
        auto* outAt = reinterpret_cast<char*>(out);
        std::size_t inLeft = sizeof in;
        std::size_t outLeft = sizeof out;
        // Null buffers put the converter back in its initial state, so a failed byte can't affect
        // the next one.
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter_, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) ||
            sizeof out - outLeft != 2) {
            return 0;
        }
        // Low byte first: 0x80 gives AC 20, hence 0xAC | 0x20 << 8 = 0x20AC, the euro sign.
        // Unsigned bytes avoid sign extension here.
        return static_cast<char16_t>(out[0] | out[1] << 8);
    }

private:
    iconv_t converter_;
};

}  // namespace

void TestLineEncoding::highBytes_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("bytes");

    SystemCp1252 windowsSet;
    QVERIFY2(windowsSet.isValid(), "the system has no CP1252 converter");
    int assigned = 0;
    for (int byte = 0x80; byte <= 0x9f; ++byte) {
        const QByteArray sent(1, static_cast<char>(byte));
        if (const char16_t character = windowsSet.character(static_cast<unsigned char>(byte))) {
            ++assigned;
            QTest::addRow("0x%02X", byte) << QString(QChar(character)) << sent;
            // The control character of the same number has no place in the set.
            QTest::addRow("U+%04X", byte) << QString(QChar(byte)) << QByteArray("?");
        } else {
            // A byte the set leaves free carries the control character of its number.
            QTest::addRow("0x%02X, unassigned", byte) << QString(QChar(byte)) << sent;
        }
    }
    // The range has 32 bytes and the set leaves five free. A converter that maps those five to
    // control characters would fail here.
    QCOMPARE(assigned, 27);
}

void TestLineEncoding::highBytes() {
    QFETCH(QString, character);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toLineBytes(character), bytes);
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
    // Bytes 0x80 and 0x9F already stand for other characters, so these two controls can't be sent
    // as their own numbers.
    QTest::newRow("control character without a glyph in the set")
        << QStringLiteral("\u0080\u009f") << QByteArray("??");
    QTest::newRow("outside the set") << QStringLiteral("\u0101\u4e2d") << QByteArray("??");
    QTest::newRow("outside the basic plane is one question mark")
        << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    // Built by length, since a plain literal would end at the NUL and leave both sides empty.
    QTest::newRow("NUL") << QString(QChar(0)) << QByteArray(1, '\0');
}

void TestLineEncoding::text() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toLineBytes(text), bytes);
}

QTEST_GUILESS_MAIN(TestLineEncoding)
#include "tst_line_encoding.moc"
