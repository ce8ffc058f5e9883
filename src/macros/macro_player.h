#pragma once

#include <QFile>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

#include "app/line_sender.h"
#include "macros/macro_file.h"

namespace tavolin {

// Plays macro files back: every line goes out with SendLine, a slice of the file at a time from
// the event loop, so that a huge file never stops the window. Macros started while one plays
// follow it in turn.
class MacroPlayer : public QObject {
    Q_OBJECT
public:
    // Read per slice: a few milliseconds of work.
    static constexpr qint64 SliceBytes = 16 * 1024;

    explicit MacroPlayer(LineSender& sender, QObject* parent = nullptr);
    ~MacroPlayer() override;

    // Opens `path` with a handle of its own and plays what it holds now; false when it is not
    // a file that can be read.
    bool play(const QString& path);
    // Drops what is still to be sent and closes the files.
    void stop();
    bool isPlaying() const { return !queue_.empty(); }

signals:
    // Every macro started has been sent.
    void finished();

private:
    struct Macro {
        std::unique_ptr<QFile> file;
        qint64 left = 0;  // bytes the file held when it was started that are still to be read
        MacroLines lines;
    };

    void sendSlice();

    LineSender& sender_;
    std::deque<Macro> queue_;
    QTimer slice_;
};

}  // namespace tavolin
