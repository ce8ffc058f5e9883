/*
 * Checks how a room number becomes a picture file name, how that name is matched to a file
 * whatever the case of its ASCII letters, and which file contents load as an image. Helpers build
 * the files, from a plain 40 by 30 bitmap to image headers with absurd sizes, and make() puts them
 * at a path. Tests that touch files work in fresh temporary directories. The later ones keep one
 * PictureDirectory alive while the directory changes beneath it, so that a stale listing shows as
 * a wrong answer.
 */
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "room/picture_directory.h"
#include "room/room_picture.h"

using namespace tavolin;

namespace {

// What make() is to put at a path: Directory and Pipe are no regular files, the others name a
// file's bytes.
enum class Content { Bitmap, Png, CutBitmap, Empty, Text, HugeBitmap, HugePng, Directory, Pipe };

// Encodes a 40 by 30 blue image in memory. TestRoomPicture::load() compares the size of a loaded
// picture with these two numbers, so they must change together.
QByteArray encoded(const char* format) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A bitmap header that claims 60,000 by 60,000 pixels, followed by a few bytes of pixels.
QByteArray hugeBitmap() {
    // The first 54 bytes are the 14-byte file header and the 40-byte info header; the width lies
    // at offset 18 and the height at 22, both little-endian. The rest of the header stays what the
    // encoder wrote.
    QByteArray bytes = encoded("BMP").left(54);
    qToLittleEndian<qint32>(60000, bytes.data() + 18);
    qToLittleEndian<qint32>(60000, bytes.data() + 22);
    return bytes + QByteArray(64, '\0');
}

// Computes the checksum that ends a PNG chunk, bit by bit and least significant bit first.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied just in the first case, without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Lays out a chunk as length, type, data and checksum. The length counts the data alone while the
// checksum covers type and data: IHDR with its 13 bytes gives a length of 13 and a chunk of 4 + 4
// + 13 + 4 = 25 bytes.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return chunk + crc;
}

// A well-formed PNG start that claims 60,000 by 60,000 pixels.
QByteArray hugePng() {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(60000, header.data());
    qToBigEndian<quint32>(60000, header.data() + 4);
    header[8] = 8;  // bit depth
    header[9] = 2;  // truecolour
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray(16, '\0'));
}

bool make(const QString& path, Content content) {
    switch (content) {
        case Content::Directory:
            return QDir().mkpath(path);
        case Content::Pipe:
            return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
        default:
            break;
    }
    QByteArray bytes;
    switch (content) {
        case Content::Bitmap:
            bytes = encoded("BMP");
            break;
        case Content::Png:
            bytes = encoded("PNG");
            break;
        case Content::CutBitmap:
            bytes = encoded("BMP");
            bytes.truncate(bytes.size() / 2);
            break;
        case Content::Text:
            bytes = "A room picture? No, a text file.\r\n";
            break;
        case Content::HugeBitmap:
            bytes = hugeBitmap();
            break;
        case Content::HugePng:
            bytes = hugePng();
            break;
        // Content::Empty comes here and leaves bytes empty: opening the file still creates it, and
        // writing zero bytes returns 0, which equals the size.
        default:
            break;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestRoomPicture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fileName_data();
    void fileName();
    void load_data();
    void load();
    void findFile_data();
    void findFile();
    void pictureAddedRenamedRemoved();
    void directoryComesAndGoes();
    void anotherPicturePath();
};

void TestRoomPicture::initTestCase() {
    // The decoder warns of each picture it refuses for its size, and these tests run with fatal
    // warnings: refusing the huge pictures is what the cases below check.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.warning=false"));
}

void TestRoomPicture::fileName_data() {
    QTest::addColumn<QString>("picturePath");
    QTest::addColumn<qint64>("roomRef");
    QTest::addColumn<QString>("name");

    QTest::newRow("current directory") << QString() << qint64(1234) << QStringLiteral("1234.BMP");
    QTest::newRow("picture directory")
        << QStringLiteral("/pics/") << qint64(42) << QStringLiteral("/pics/42.BMP");
    QTest::newRow("no room yet") << QStringLiteral("/pics/") << qint64(0)
                                 << QStringLiteral("/pics/.BMP");
}

void TestRoomPicture::fileName() {
    QFETCH(QString, picturePath);
    QFETCH(qint64, roomRef);
    QFETCH(QString, name);
    // The path goes in front as it stands, with no separator put in: "/pics/" and 42 give
    // "/pics/42.BMP", which is why the tests end their paths in a slash.
    QCOMPARE(RoomPicture::fileName(picturePath, roomRef), name);
}

void TestRoomPicture::load_data() {
    QTest::addColumn<QString>("file");  // in the picture directory
    QTest::addColumn<Content>("content");
    QTest::addColumn<bool>("loaded");

    QTest::newRow("bitmap") << QStringLiteral("1234.BMP") << Content::Bitmap << true;
    QTest::newRow("name in lower case") << QStringLiteral("1234.bmp") << Content::Bitmap << true;
    QTest::newRow("name in mixed case") << QStringLiteral("1234.Bmp") << Content::Bitmap << true;
    QTest::newRow("another format under the bitmap name")
        << QStringLiteral("1234.BMP") << Content::Png << true;
    QTest::newRow("another room's picture")
        << QStringLiteral("12345.BMP") << Content::Bitmap << false;
    QTest::newRow("truncated bitmap") << QStringLiteral("1234.BMP") << Content::CutBitmap << false;
    QTest::newRow("zero bytes") << QStringLiteral("1234.BMP") << Content::Empty << false;
    QTest::newRow("not an image") << QStringLiteral("1234.BMP") << Content::Text << false;
    QTest::newRow("bitmap claiming 60000 x 60000")
        << QStringLiteral("1234.BMP") << Content::HugeBitmap << false;
    QTest::newRow("PNG claiming 60000 x 60000")
        << QStringLiteral("1234.bmp") << Content::HugePng << false;
    QTest::newRow("a directory of that name")
        << QStringLiteral("1234.BMP") << Content::Directory << false;
    // Opening a pipe for reading blocks until something opens it for writing, and nothing here
    // does, so a load that opened it would hang the test instead of failing it.
    QTest::newRow("a pipe of that name is never read")
        << QStringLiteral("1234.bmp") << Content::Pipe << false;
}

void TestRoomPicture::load() {
    QFETCH(QString, file);
    QFETCH(Content, content);
    QFETCH(bool, loaded);

    QTemporaryDir directory;
    QVERIFY(make(directory.filePath(file), content));
    PictureDirectory pictures;
    const QImage picture = pictures.load(directory.path() + QLatin1Char('/'), 1234);
    QCOMPARE(!picture.isNull(), loaded);
    if (loaded) {
        QCOMPARE(picture.size(), QSize(40, 30));
    }
}

void TestRoomPicture::findFile_data() {
    QTest::addColumn<QStringList>("files");  // in the picture directory; "name/" a directory,
                                             // "name>target" a symbolic link
    QTest::addColumn<QString>("name");       // asked for, in the picture directory
    QTest::addColumn<QString>("found");      // in the picture directory; empty for none

    const QString bmp = QStringLiteral("1234.BMP");
    QTest::newRow("exact") << QStringList{bmp} << bmp << bmp;
    QTest::newRow("lower case") << QStringList{QStringLiteral("1234.bmp")} << bmp
                                << QStringLiteral("1234.bmp");
    QTest::newRow("asked in lower case") << QStringList{bmp} << QStringLiteral("1234.bmp") << bmp;
    QTest::newRow("exact among spellings")
        << QStringList{QStringLiteral("1234.bmp"), bmp, QStringLiteral("1234.Bmp")} << bmp << bmp;
    // The files are created in another order than the expected one. Upper-case letters sort before
    // lower-case ones, so B in 1234.Bmp comes before b in 1234.bMP and 1234.bmp.
    QTest::newRow("first spelling in name order")
        << QStringList{QStringLiteral("1234.bmp"), QStringLiteral("1234.bMP"),
                       QStringLiteral("1234.Bmp")}
        << bmp << QStringLiteral("1234.Bmp");
    QTest::newRow("directory of the exact name, file of another case")
        << QStringList{QStringLiteral("1234.BMP/"), QStringLiteral("1234.bmp")} << bmp
        << QStringLiteral("1234.bmp");
    QTest::newRow("only a directory")
        << QStringList{QStringLiteral("1234.bmp/")} << bmp << QString();
    QTest::newRow("link to a picture")
        << QStringList{QStringLiteral("real.png"), QStringLiteral("1234.bmp>real.png")} << bmp
        << QStringLiteral("1234.bmp");
    QTest::newRow("dangling link")
        << QStringList{QStringLiteral("1234.bmp>gone.png")} << bmp << QString();
    QTest::newRow("longer name") << QStringList{QStringLiteral("12345.BMP")} << bmp << QString();
    QTest::newRow("shorter name") << QStringList{QStringLiteral("123.BMP")} << bmp << QString();
    QTest::newRow("no room yet") << QStringList{QStringLiteral(".bmp")} << QStringLiteral(".BMP")
                                 << QStringLiteral(".bmp");
    QTest::newRow("letters beyond ASCII keep their case")
        << QStringList{QStringLiteral("\u00e91.BMP")} << QStringLiteral("\u00c91.BMP") << QString();
    QTest::newRow("empty directory") << QStringList() << bmp << QString();
}

void TestRoomPicture::findFile() {
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(QString, found);

    QTemporaryDir directory;
    for (const QString& file : files) {
        if (file.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(directory.path()).mkdir(file.chopped(1)));
        } else if (file.contains(QLatin1Char('>'))) {
            // QFile::link() takes the target first. The target is a bare name, which the system
            // resolves from the directory of the link, so real.png is the file beside it.
            const QStringList link = file.split(QLatin1Char('>'));
            QVERIFY(QFile::link(link[1], directory.filePath(link[0])));
        } else {
            QVERIFY(make(directory.filePath(file), Content::Bitmap));
        }
    }
    const QString path = directory.path() + QLatin1Char('/');
    PictureDirectory pictures;
    QCOMPARE(pictures.findFile(path + name), found.isEmpty() ? QString() : path + found);
    // A name in the current directory is looked for there.
    const QString previous = QDir::currentPath();
    // The working directory belongs to the whole process, so it is put back before the result is
    // compared: a failed QCOMPARE returns at once and would leave the later rows in a temporary
    // directory that is then removed.
    QVERIFY(QDir::setCurrent(directory.path()));
    PictureDirectory inCurrent;
    const QString here = inCurrent.findFile(name);
    QVERIFY(QDir::setCurrent(previous));
    // An exact match comes back unchanged, a different spelling with "./" in front: asking for
    // 1234.BMP where 1234.bmp lies gives ./1234.bmp.
    QCOMPARE(here, found.isEmpty() ? QString()
                   : found == name ? name
                                   : QStringLiteral("./") + found);
}

// The listing is read once; what changes in the directory afterwards is seen on the next look.
void TestRoomPicture::pictureAddedRenamedRemoved() {
    QTemporaryDir directory;
    const QString path = directory.path() + QLatin1Char('/');
    const QString name = path + QStringLiteral("42.BMP");
    PictureDirectory pictures;
    QCOMPARE(pictures.findFile(name), QString());

    QVERIFY(make(path + QStringLiteral("42.bmp"), Content::Bitmap));
    // QTRY_COMPARE repeats the lookup and runs the event loop in between, which gives a change
    // time to be noticed. Once it has passed, load() can be checked without waiting.
    QTRY_COMPARE(pictures.findFile(name), path + QStringLiteral("42.bmp"));
    QVERIFY(!pictures.load(path, 42).isNull());

    QVERIFY(QFile::rename(path + QStringLiteral("42.bmp"), path + QStringLiteral("42.Bmp")));
    QTRY_COMPARE(pictures.findFile(name), path + QStringLiteral("42.Bmp"));

    QVERIFY(QFile::remove(path + QStringLiteral("42.Bmp")));
    QTRY_COMPARE(pictures.findFile(name), QString());
    QVERIFY(pictures.load(path, 42).isNull());
}

// A picture directory that is not there yet, comes, goes and comes again.
void TestRoomPicture::directoryComesAndGoes() {
    QTemporaryDir top;
    const QString path = top.filePath(QStringLiteral("pictures/rooms/"));
    const QString name = path + QStringLiteral("42.BMP");
    PictureDirectory pictures;
    QCOMPARE(pictures.findFile(name), QString());

    QVERIFY(QDir().mkpath(path));
    QVERIFY(make(path + QStringLiteral("42.bmp"), Content::Bitmap));
    QTRY_COMPARE(pictures.findFile(name), path + QStringLiteral("42.bmp"));

    QVERIFY(QDir(top.filePath(QStringLiteral("pictures"))).removeRecursively());
    QTRY_COMPARE(pictures.findFile(name), QString());

    QVERIFY(QDir().mkpath(path));
    // Each time the directory comes back the file has another spelling: 42.bmp, then 42.bMp, then
    // 42.bmP. An answer from the earlier directory would therefore fail the comparison.
    QVERIFY(make(path + QStringLiteral("42.bMp"), Content::Bitmap));
    QTRY_COMPARE(pictures.findFile(name), path + QStringLiteral("42.bMp"));

    // Moved aside and another put in its place.
    QVERIFY(QDir().rename(top.filePath(QStringLiteral("pictures")),
                          top.filePath(QStringLiteral("old pictures"))));
    QTRY_COMPARE(pictures.findFile(name), QString());
    QVERIFY(QDir().mkpath(path));
    QVERIFY(make(path + QStringLiteral("42.bmP"), Content::Bitmap));
    QTRY_COMPARE(pictures.findFile(name), path + QStringLiteral("42.bmP"));

    // A link pointed at another directory.
    const QString link = top.filePath(QStringLiteral("link"));
    // After the rename, old pictures/rooms holds 42.bMp and the new directory 42.bmP, so the
    // spelling tells which target was read. The result keeps the path through the link.
    QVERIFY(QFile::link(top.filePath(QStringLiteral("old pictures/rooms")), link));
    QCOMPARE(pictures.findFile(link + QStringLiteral("/42.BMP")), link + QStringLiteral("/42.bMp"));
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(path, link));
    QTRY_COMPARE(pictures.findFile(link + QStringLiteral("/42.BMP")),
                 link + QStringLiteral("/42.bmP"));
}

// A changed picture path is looked in at once.
void TestRoomPicture::anotherPicturePath() {
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(make(first.filePath(QStringLiteral("42.bmp")), Content::Bitmap));
    QVERIFY(make(second.filePath(QStringLiteral("43.bmp")), Content::Bitmap));
    const QString one = first.path() + QLatin1Char('/');
    const QString two = second.path() + QLatin1Char('/');
    PictureDirectory pictures;
    QCOMPARE(pictures.findFile(one + QStringLiteral("42.BMP")), one + QStringLiteral("42.bmp"));
    // QCOMPARE without a retry demands the right answer on the first call after the path changes.
    // Room 42 exists just in the first directory and 43 just in the second, so a mixed-up listing
    // would show.
    QCOMPARE(pictures.findFile(two + QStringLiteral("42.BMP")), QString());
    QCOMPARE(pictures.findFile(two + QStringLiteral("43.BMP")), two + QStringLiteral("43.bmp"));
    QCOMPARE(pictures.findFile(one + QStringLiteral("43.BMP")), QString());
    QCOMPARE(pictures.findFile(one + QStringLiteral("42.BMP")), one + QStringLiteral("42.bmp"));
}

// A core application is enough, since QImage needs no window system; it also supplies the event
// loop that the QTRY macros run.
QTEST_GUILESS_MAIN(TestRoomPicture)
#include "tst_room_picture.moc"
