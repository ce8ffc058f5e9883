#pragma once

#include <QFile>
#include <QObject>
#include <QString>

namespace tavolin {

// Records the lines sent from the input line into a key's macro file. The key being recorded is
// `RecordingKey` (-1 while none is); the open file is `MacroRecordFile`.
class MacroRecorder : public QObject {
    Q_OBJECT
public:
    explicit MacroRecorder(QObject* parent = nullptr);

    // Records key `key` into `path`, created (mode 0600) or emptied; an existing file keeps its
    // mode, and a link the user made is followed. Returns an empty text, or why the file could
    // not be opened as the user is told it after "Error opening file <path>": for a link or a
    // file of another user's, or one that is no regular file, a sentence that names it and the
    // reason; else "Check file/path name.". A recording that runs is stopped first.
    QString start(int key, const QString& path);
    // Closes the file; what was recorded stays.
    void stop();
    // Appends `line` and a CR LF and puts it on disk at once. When that fails the recording
    // stops and the reason comes back; otherwise an empty text.
    QString record(const QString& line);

    bool isRecording() const { return RecordingKey_ >= 0; }
    int RecordingKey() const { return RecordingKey_; }
    QString path() const { return path_; }

signals:
    // A recording started or stopped.
    void recordingChanged();

private:
    int RecordingKey_ = -1;
    QFile MacroRecordFile;
    QString path_;  // as given to start()
};

}  // namespace tavolin
