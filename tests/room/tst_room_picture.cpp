#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "room/room_picture.h"

using namespace tavolin;

namespace {

enum class Content { Bitmap, Png, CutBitmap, Empty, Text, HugeBitmap, HugePng, Directory, Pipe };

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
    QByteArray bytes = encoded("BMP").left(54);
    qToLittleEndian<qint32>(60000, bytes.data() + 18);
    qToLittleEndian<qint32>(60000, bytes.data() + 22);
    return bytes + QByteArray(64, '\0');
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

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
    QTest::newRow("a pipe of that name is never read")
        << QStringLiteral("1234.bmp") << Content::Pipe << false;
}

void TestRoomPicture::load() {
    QFETCH(QString, file);
    QFETCH(Content, content);
    QFETCH(bool, loaded);

    QTemporaryDir directory;
    QVERIFY(make(directory.filePath(file), content));
    const QImage picture = RoomPicture::load(directory.path() + QLatin1Char('/'), 1234);
    QCOMPARE(!picture.isNull(), loaded);
    if (loaded) {
        QCOMPARE(picture.size(), QSize(40, 30));
    }
}

QTEST_GUILESS_MAIN(TestRoomPicture)
#include "tst_room_picture.moc"
