/*
 * Checks a serial line against a pseudo-terminal whose far end the test holds: what the line
 * writes is read there, and what the test writes there must come back out of readAll(). Where a
 * pseudo-terminal is used, it is declared before the line, so the line is destroyed first. Signals
 * and incoming bytes may take a moment to arrive, so the checks on them retry until a time limit.
 */
#include <QSignalSpy>
#include <QTest>

#include "pseudo_terminal.h"
#include "serial/serial_line.h"

using namespace tavolin;
using namespace tavolin::testing;

class TestSerialLine : public QObject {
    Q_OBJECT
private slots:
    void carriesBytesBothWays();
    void openFailureGivesTheReason();
    void hangUpClosesTheLineAndSaysWhy();
    void writingWhileClosedSendsNothing();
    void withoutCarrierDetectTheCallIsUpWhileOpen();
};

void TestSerialLine::carriesBytesBothWays() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLine line;
    QString error;
    QVERIFY2(line.open(pty.devicePath(), LineSettings{}, &error), qPrintable(error));
    QVERIFY(line.isOpen());

    // All 256 byte values go through, among them NUL, CR, LF and the flow-control characters 0x11
    // and 0x13, which a terminal outside raw mode could change or swallow.
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all += char(b);
    }
    line.write(all);
    line.write("two writes");
    QCOMPARE(pty.readAtLeast(all.size() + 10), all + "two writes");

    QSignalSpy received(&line, &SerialLine::received);
    pty.write(all);
    QByteArray got;
    // QTRY_VERIFY may evaluate its expression several times, so the += gathers the 256 bytes even
    // when they come in pieces.
    QTRY_VERIFY((got += line.readAll()).size() >= all.size());
    QCOMPARE(got, all);
    QVERIFY(received.count() > 0);
}

void TestSerialLine::openFailureGivesTheReason() {
    SerialLine line;
    QString error;
    QVERIFY(!line.open(QStringLiteral("/dev/tavolin-missing"), LineSettings{}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!line.isOpen());
    QCOMPARE(defaultDevicePath(0), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(defaultDevicePath(3), QStringLiteral("/dev/ttyS3"));
}

void TestSerialLine::hangUpClosesTheLineAndSaysWhy() {
    PseudoTerminal pty;
    SerialLine line;
    QVERIFY(line.open(pty.devicePath(), LineSettings{}, nullptr));
    QSignalSpy failed(&line, &SerialLine::failed);
    pty.hangUp();
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(!line.isOpen());
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("The line was closed by the other end (or its device was removed)."));
}

void TestSerialLine::writingWhileClosedSendsNothing() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLine line;
    QVERIFY(line.open(pty.devicePath(), LineSettings{}, nullptr));
    line.write("before\r");
    QCOMPARE(pty.readAtLeast(7), QByteArray("before\r"));

    line.close();
    QVERIFY(!line.isOpen());
    line.write("connect bob secret\r");
    QCOMPARE(pty.readAtLeast(1, 300), QByteArray());
    // Nothing was kept back to go out once the line is open again.
    QVERIFY(line.open(pty.devicePath(), LineSettings{}, nullptr));
    line.write("after\r");
    QCOMPARE(pty.readAtLeast(6), QByteArray("after\r"));
    QCOMPARE(pty.readAtLeast(1, 100), QByteArray());
}

void TestSerialLine::withoutCarrierDetectTheCallIsUpWhileOpen() {
    // A pseudo-terminal has no modem lines: the line cannot tell, and counts the call as up.
    PseudoTerminal pty;
    SerialLine line;
    QSignalSpy carrier(&line, &SerialLine::carrierChanged);
    QVERIFY(!line.hasCarrier());
    QVERIFY(!line.reachesServer());
    QVERIFY(line.open(pty.devicePath(), LineSettings{}, nullptr));
    QVERIFY(line.hasCarrier());
    QVERIFY(line.reachesServer());
    line.write("look\r");
    QCOMPARE(pty.readAtLeast(5), "look\r");
    // The words a modem uses for a lost call are plain text here: they are not taken for an echo,
    // and the server still counts as reachable.
    pty.write("\r\nNO CARRIER\r\n");
    QByteArray got;
    QTRY_VERIFY((got += line.readAll()).endsWith("NO CARRIER\r\n"));
    QVERIFY(!line.readWasEcho());
    QVERIFY(line.reachesServer());
    line.close();
    QVERIFY(!line.hasCarrier());
    QVERIFY(!line.reachesServer());
    // hasCarrier() followed open() and close(), yet neither change was reported through
    // carrierChanged.
    QCOMPARE(carrier.count(), 0);
}

QTEST_GUILESS_MAIN(TestSerialLine)
#include "tst_serial_line.moc"
