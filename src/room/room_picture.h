#pragma once

#include <QImage>
#include <QString>

namespace tavolin {

// Finds and reads the picture of a room: a bitmap named by the room's number plus ".BMP" in
// the picture directory. Pictures are often copied from systems that ignore letter case, so a
// name that differs only in case is found too. Every format the image reader knows is taken.
class RoomPicture {
public:
    // Decoded pictures larger than this many megabytes are refused rather than allocated.
    static constexpr int AllocationLimitMegabytes = 128;

    // `picturePath` + the number in decimal digits (none for 0) + ".BMP".
    static QString fileName(const QString& picturePath, qint64 roomRef);

    // The picture of `roomRef`, or a null image when there is none: no such file, or one that
    // is unreadable, not an image, truncated or too large to decode.
    static QImage load(const QString& picturePath, qint64 roomRef);

    // The file `name` names, letter case aside; empty when there is no such regular file.
    static QString findFile(const QString& name);

    // Reads the image in `path`; null when it cannot be read whole.
    static QImage read(const QString& path);
};

}  // namespace tavolin
