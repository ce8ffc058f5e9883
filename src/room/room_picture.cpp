#include "room/room_picture.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <cstdlib>

namespace tavolin {

namespace {

// Whether an uncompressed Windows bitmap holds all the pixel rows its header promises: the
// image reader shows a cut-off bitmap as a partly filled picture instead of failing.
bool bitmapIsWhole(QFile& file) {
    constexpr qsizetype coreHeader = 26;  // file header and the old OS/2 information header
    constexpr qsizetype infoHeader = 34;  // up to the compression field of the usual header
    const QByteArray header = file.peek(infoHeader);
    if (header.size() < coreHeader || !header.startsWith("BM")) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    const qint64 pixelOffset = qFromLittleEndian<quint32>(bytes + 10);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    if (qFromLittleEndian<quint32>(bytes + 14) == 12) {
        width = qFromLittleEndian<quint16>(bytes + 18);
        height = qFromLittleEndian<quint16>(bytes + 20);
        bitsPerPixel = qFromLittleEndian<quint16>(bytes + 24);
    } else {
        if (header.size() < infoHeader) {
            return false;
        }
        constexpr quint32 uncompressed = 0;
        constexpr quint32 bitFields = 3;
        const quint32 compression = qFromLittleEndian<quint32>(bytes + 30);
        if (compression != uncompressed && compression != bitFields) {
            return true;  // run-length coded rows have no fixed size; the reader judges them
        }
        width = qFromLittleEndian<qint32>(bytes + 18);
        height = qFromLittleEndian<qint32>(bytes + 22);
        bitsPerPixel = qFromLittleEndian<quint16>(bytes + 28);
    }
    const qint64 rowBytes = (std::abs(width) * bitsPerPixel + 31) / 32 * 4;
    const qint64 pixelBytes = file.size() - pixelOffset;
    return rowBytes > 0 && pixelBytes >= 0 && std::abs(height) <= pixelBytes / rowBytes;
}

}  // namespace

QString RoomPicture::fileName(const QString& picturePath, qint64 roomRef) {
    const QString number = roomRef == 0 ? QString() : QString::number(roomRef);
    return picturePath + number + QStringLiteral(".BMP");
}

QImage RoomPicture::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&file);
    reader.setAllocationLimit(AllocationLimitMegabytes);
    if (reader.format() == "bmp" && !bitmapIsWhole(file)) {
        return {};
    }
    return reader.read();
}

}  // namespace tavolin
