/*
 * Checks how macro text is split into command lines, how the file of a macro key is located, and
 * how recorded lines reach the disk. The splitting and lookup tests are table driven: a slot
 * ending in _data fills rows, and QTest runs the slot of the same name once per row. The recorder
 * tests use real files, in a temporary directory or on a small disk that can be filled, and
 * compare the recorder's key, its change signal and the bytes on disk. An empty string from the
 * recorder means there is no problem to report.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "macros/macro_file.h"
#include "macros/macro_recorder.h"
#include "small_disk.h"
#include "test_files.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// Every line of `text` as MacroLines gives it when the text comes in pieces of `piece` bytes.
QStringList linesOf(const QByteArray& text, qsizetype piece) {
    // One object takes all pieces in order, because a line or a character may begin in one piece
    // and end in the next.
    MacroLines lines;
    QStringList all;
    // The last piece may be shorter: 7 bytes in pieces of 3 give 3, 3 and 1. sliced() needs a
    // range inside the view, hence the min. An empty text skips the loop and leaves only finish().
    for (qsizetype i = 0; i < text.size(); i += piece) {
        all += lines.feed(QByteArrayView(text).sliced(i, std::min(piece, text.size() - i)));
    }
    // finish() yields a line only when text is left after the last line end. For "look\r\n" it
    // must yield nothing, or a macro would send one empty command too many.
    if (const auto last = lines.finish()) {
        all += *last;
    }
    return all;
}

}  // namespace

class TestMacroFile : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void findsTheFile_data();
    void findsTheFile();
    void recorderPutsEachLineOnDisk();
    void recorderCannotOpen();
    void failingWriteStopsTheRecording();
};

void TestMacroFile::lines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QByteArray("look\r\nnorth\r\n") << QStringList{u"look"_s, u"north"_s};
    QTest::newRow("LF only") << QByteArray("look\nnorth\n") << QStringList{u"look"_s, u"north"_s};
    QTest::newRow("CR only") << QByteArray("look\rnorth\r") << QStringList{u"look"_s, u"north"_s};
    QTest::newRow("last line without a line end")
        << QByteArray("look\r\nsay bye") << QStringList{u"look"_s, u"say bye"_s};
    // Four line ends give four lines: one before "look", then "look" itself, then two empty ones.
    // The final LF stands alone and does not pair with the LF before it.
    QTest::newRow("empty lines send empty commands")
        << QByteArray("\r\nlook\r\n\r\n\n")
        << QStringList{QString(), u"look"_s, QString(), QString()};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("mixed line ends")
        << QByteArray("a\r\nb\nc\rd") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("UTF-8") << QByteArray("say caf\xc3\xa9\r\n") << QStringList{u"say caf\u00e9"_s};
    // The size is given because the text begins with a zero byte, where a constructor without it
    // would stop. The bytes ff and fe never occur in UTF-8, so each becomes U+FFFD.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\r\n", 5)
                            << QStringList{u"\u0000\ufffd\ufffd"_s};
    // A line longer than the bound keeps its beginning; the rest of it is dropped.
    constexpr qsizetype Max = MacroLines::MaxLength;
    QTest::newRow("as long as allowed")
        << QByteArray(Max, 'a') + "\r\nb" << QStringList{QString(Max, u'a'), u"b"_s};
    // The five bytes over the bound vanish, but the line end after them still counts, so "b"
    // starts a line of its own.
    QTest::newRow("longer: cut") << QByteArray(Max + 5, 'a') + "\r\nb"
                                 << QStringList{QString(Max, u'a'), u"b"_s};
    QTest::newRow("longer, last line: cut")
        << "b\n" + QByteArray(Max + 5, 'a') << QStringList{u"b"_s, QString(Max, u'a')};
    // The bound counts bytes, and each é takes two. With a bound of 8 the line has 1 + 4 * 2 = 9
    // bytes, so the cut halves the fourth é and three remain. The row needs an even MaxLength;
    // with an odd one the line would just fit.
    QTest::newRow("a character the cut splits is left out")
        << "a" + QString(Max / 2, u'\u00e9').toUtf8() + "\n"
        << QStringList{u"a"_s + QString(Max / 2 - 1, u'\u00e9')};
}

void TestMacroFile::lines() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    // Pieces cut anywhere, even between CR and LF or inside a character, give the same lines.
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(4096)}) {
        // Pieces of 1 split every CR LF pair and every é, while 4096 takes the short rows whole.
        QCOMPARE(linesOf(text, piece), lines);
    }
}

void TestMacroFile::findsTheFile_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("found");
    QTest::newRow("as named") << QStringList{u"Macro3.CMD"_s} << u"Macro3.CMD"_s;
    QTest::newRow("other letter case") << QStringList{u"macro3.cmd"_s} << u"macro3.cmd"_s;
    QTest::newRow("the exact name first")
        << QStringList{u"MACRO3.CMD"_s, u"Macro3.CMD"_s} << u"Macro3.CMD"_s;
    // Macro33.CMD begins like the wanted name but must not match. The result then names a file
    // that does not exist yet.
    QTest::newRow("none: the name to make") << QStringList{u"Macro33.CMD"_s} << u"Macro3.CMD"_s;
    // The trailing slash only tells the test to make a directory; the path found comes without it.
    QTest::newRow("a directory counts too") << QStringList{u"MACRO3.cmd/"_s} << u"MACRO3.cmd"_s;
}

void TestMacroFile::findsTheFile() {
    QFETCH(QStringList, present);
    QFETCH(QString, found);
    QTemporaryDir directory;
    const QString programPath = directory.path() + u'/';
    for (const QString& name : present) {
        if (name.endsWith(u'/')) {
            QVERIFY(QDir().mkdir(programPath + name));
        } else {
            QVERIFY(writeFile(programPath + name, "look\r\n"));
        }
    }
    // Keys count from 0 and file names from 1, so key 2 belongs to Macro3.CMD.
    QCOMPARE(findMacroFile(programPath, 2), programPath + found);

    // An empty ProgramPath means the working directory.
    const QString previous = QDir::currentPath();
    // The working directory belongs to the whole process. It is put back before the comparison,
    // since a failing QCOMPARE returns at once and would leave later tests in a deleted directory.
    QDir::setCurrent(directory.path());
    const QString relative = findMacroFile(QString(), 2);
    QDir::setCurrent(previous);
    QCOMPARE(relative, found);
}

void TestMacroFile::recorderPutsEachLineOnDisk() {
    QTemporaryDir directory;
    const QString path = directory.filePath(u"Macro3.CMD"_s);
    // Old content shows that start() empties an existing file instead of appending to it.
    QVERIFY(writeFile(path, "old\r\n"));
    MacroRecorder recorder;
    QSignalSpy changed(&recorder, &MacroRecorder::recordingChanged);
    QCOMPARE(recorder.start(2, path), QString());
    QCOMPARE(recorder.RecordingKey(), 2);
    QCOMPARE(readFile(path), QByteArray());  // emptied
    // Each line is on disk before the next is typed, as a crash would find it.
    QCOMPARE(recorder.record(u"look"_s), QString());
    QCOMPARE(readFile(path), QByteArray("look\r\n"));
    QCOMPARE(recorder.record(u"say caf\u00e9"_s), QString());
    QCOMPARE(recorder.record(QString()), QString());
    QCOMPARE(readFile(path), QByteArray("look\r\nsay caf\xc3\xa9\r\n\r\n"));
    recorder.stop();
    QCOMPARE(recorder.RecordingKey(), -1);
    // One signal from start() and one from stop(); recording a line sends none.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(recorder.record(u"north"_s), QString());  // nothing records once stopped
    QCOMPARE(readFile(path), QByteArray("look\r\nsay caf\xc3\xa9\r\n\r\n"));
}

void TestMacroFile::recorderCannotOpen() {
    QTemporaryDir directory;
    MacroRecorder recorder;
    // The parent directory does not exist, so the file cannot be created. Below, a directory
    // already holds the macro's name and cannot be opened for writing.
    QVERIFY(!recorder.start(0, directory.filePath(u"missing/Macro1.CMD"_s)).isEmpty());
    QVERIFY(QDir().mkdir(directory.filePath(u"Macro1.CMD"_s)));
    QVERIFY(!recorder.start(0, directory.filePath(u"Macro1.CMD"_s)).isEmpty());
    QCOMPARE(recorder.RecordingKey(), -1);
}

void TestMacroFile::failingWriteStopsTheRecording() {
    SmallDisk disk;
    // Where no small disk can be had, the test is skipped with the reason, not failed.
    if (!disk.isValid()) {
        QSKIP(qPrintable(disk.whyNot()));
    }
    MacroRecorder recorder;
    QSignalSpy changed(&recorder, &MacroRecorder::recordingChanged);
    // Started while there is still room, so that the failure comes from record() and not from
    // opening the file.
    QCOMPARE(recorder.start(4, disk.filePath(u"Macro5.CMD"_s)), QString());
    // A full disk: every write fails.
    QVERIFY(disk.fill());
    // A full disk alone changes nothing; the recorder notices at its next write.
    QCOMPARE(recorder.RecordingKey(), 4);
    const QString problem = recorder.record(u"look"_s);
    QVERIFY(!problem.isEmpty());
    QCOMPARE(recorder.RecordingKey(), -1);
    // The start and the failed write each signal once. After that the recorder behaves as stopped:
    // the next line is ignored and reports no second problem.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(recorder.record(u"north"_s), QString());
}

QTEST_GUILESS_MAIN(TestMacroFile)
#include "tst_macro_file.moc"
