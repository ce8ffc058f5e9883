#pragma once

#include <QFile>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

#include "macros/macro_file.h"
#include "serial/line_sender.h"

namespace tavolin {

// Plays macro files back: every line goes out through the sender as a window's line is sent
// (SendLine), a slice of the file at a time from the event loop, so that a huge file never stops
// the window. Playback waits while the sender's line has more than a little to send, so that memory
// stays flat and a command typed meanwhile goes out soon. Macros started while one plays follow it
// in turn.
class MacroPlayer : public QObject {
    Q_OBJECT
public:
    // Read per slice: a few milliseconds of work.
    static constexpr qint64 SliceBytes = 16 * 1024;
    // A line is sent only while the line's write queue stays within this with it (or is empty).
    static constexpr qint64 MaxQueuedBytes = 64 * 1024;

    explicit MacroPlayer(LineSender& sender, QObject* parent = nullptr);
    ~MacroPlayer() override;

    // The sender's line wrote some of what waited: playback goes on, from the event loop.
    void lineWrote();
    // Opens `path` with a handle of its own and plays what it holds now; false when it is not
    // a file that can be read.
    bool play(const QString& path);
    // Drops what is still to be sent and closes the files.
    void stop();
    bool isPlaying() const { return !queue_.empty(); }

signals:
    // Every macro started has been sent.
    void finished();
    // Line `number` (from 1) of the macro file `path` was longer than MacroLines::MaxLength
    // bytes: only its beginning went out. Given once per playing of a file.
    void lineCut(const QString& path, qint64 number);

private:
    struct Macro {
        std::unique_ptr<QFile> file;
        qint64 left = 0;  // bytes the file held when it was started that are still to be read
        MacroLines lines;
        std::deque<QString> ready;  // read and not yet sent
        bool cutReported = false;
    };

    void sendSlice();
    bool lineHasRoomFor(const QString& text) const;

    LineSender& sender_;
    std::deque<Macro> queue_;
    QTimer slice_;
};

}  // namespace tavolin
