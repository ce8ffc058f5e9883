#include "macros/macro_player.h"

#include <QFileInfo>

namespace tavolin {

MacroPlayer::MacroPlayer(LineSender& sender, QObject* parent) : QObject(parent), sender_(sender) {
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &MacroPlayer::sendSlice);
}

MacroPlayer::~MacroPlayer() = default;

void MacroPlayer::lineWrote() {
    // From the event loop, never from inside the line's own call.
    if (isPlaying() && !slice_.isActive()) {
        slice_.start();
    }
}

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
    queue_.push_back({std::move(file), size, {}, {}, false});
    slice_.start();
    return true;
}

void MacroPlayer::stop() {
    slice_.stop();
    queue_.clear();
}

bool MacroPlayer::lineHasRoomFor(const QString& text) const {
    const qint64 queued = sender_.bytesQueued();
    // Each character goes out as one byte, followed by a carriage return.
    return queued == 0 || queued + text.size() + 1 <= MaxQueuedBytes;
}

void MacroPlayer::sendSlice() {
    qint64 budget = SliceBytes;
    while (!queue_.empty()) {
        Macro& macro = queue_.front();
        while (!macro.ready.empty()) {
            if (!lineHasRoomFor(macro.ready.front())) {
                return;  // the line's notice that bytes went out brings the next slice
            }
            sender_.SendLine(macro.ready.front());
            macro.ready.pop_front();
        }
        if (macro.left == 0) {
            queue_.pop_front();
            continue;
        }
        if (budget <= 0) {
            slice_.start();
            return;
        }
        const QByteArray bytes = macro.file->read(std::min(macro.left, SliceBytes));
        budget -= SliceBytes;
        // A file that cannot be read further, or got shorter, ends here.
        macro.left = bytes.isEmpty() ? 0 : macro.left - bytes.size();
        for (QString& line : macro.lines.feed(bytes)) {
            macro.ready.push_back(std::move(line));
        }
        if (macro.left == 0) {
            if (auto last = macro.lines.finish()) {
                macro.ready.push_back(std::move(*last));
            }
        }
        if (const auto cut = macro.lines.firstCutLine(); cut && !macro.cutReported) {
            macro.cutReported = true;
            // Whoever is told may stop the playing: the slice ends here.
            slice_.start();
            emit lineCut(macro.file->fileName(), *cut);
            return;
        }
    }
    emit finished();
}

}  // namespace tavolin
