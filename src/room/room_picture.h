#pragma once

#include <QImage>
#include <QString>

namespace tavolin {

// Names and reads the picture of a room: a bitmap named by the room's number plus ".BMP" in
// the picture directory. Pictures are often copied from systems that ignore letter case, so a
// name that differs only in case is found too (PictureDirectory looks). Every format the image
// reader knows is taken.
class RoomPicture {
public:
    // Decoded pictures larger than this many megabytes are refused rather than allocated.
    static constexpr int AllocationLimitMegabytes = 128;

    // `picturePath` + the number in decimal digits (none for 0) + ".BMP".
    static QString fileName(const QString& picturePath, qint64 roomRef);

    // Reads the image in `path`; null when it cannot be read whole: unreadable, not an image,
    // truncated or too large to decode. PictureDirectory finds the file.
    static QImage read(const QString& path);
};

}  // namespace tavolin
