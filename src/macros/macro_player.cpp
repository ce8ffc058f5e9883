#include "macros/macro_player.h"

#include <QFileInfo>

namespace tavolin {

MacroPlayer::MacroPlayer(LineSender& sender, QObject* parent) : QObject(parent), sender_(sender) {
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &MacroPlayer::sendSlice);
}

MacroPlayer::~MacroPlayer() = default;

bool MacroPlayer::play(const QString& path) {
    // Only a plain file: a pipe or a device would never end, or stop the window on opening.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        return false;
    }
    // Lines recorded into the file while it plays are not part of this playing.
    const qint64 size = file->size();
    queue_.push_back({std::move(file), size, {}});
    slice_.start();
    return true;
}

void MacroPlayer::stop() {
    slice_.stop();
    queue_.clear();
}

void MacroPlayer::sendSlice() {
    if (queue_.empty()) {
        return;
    }
    Macro& macro = queue_.front();
    const QByteArray bytes =
        macro.left > 0 ? macro.file->read(std::min(macro.left, SliceBytes)) : QByteArray();
    // A file that cannot be read further, or got shorter, ends here.
    macro.left = bytes.isEmpty() ? 0 : macro.left - bytes.size();
    for (const QString& line : macro.lines.feed(bytes)) {
        sender_.SendLine(line);
    }
    if (macro.left == 0) {
        if (const auto last = macro.lines.finish()) {
            sender_.SendLine(*last);
        }
        queue_.pop_front();
    }
    if (!queue_.empty()) {
        slice_.start();
        return;
    }
    emit finished();
}

}  // namespace tavolin
