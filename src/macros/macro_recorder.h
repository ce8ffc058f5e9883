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

    // Records key `key` into `path`, created or emptied; returns why the file could not be
    // opened, or an empty text. A recording that runs is stopped first.
    QString start(int key, const QString& path);
    // Closes the file; what was recorded stays.
    void stop();
    // Appends `line` and a CR LF and puts it on disk at once. When that fails the recording
    // stops and the reason comes back; otherwise an empty text.
    QString record(const QString& line);

    bool isRecording() const { return RecordingKey_ >= 0; }
    int RecordingKey() const { return RecordingKey_; }
    QString path() const { return MacroRecordFile.fileName(); }

signals:
    // A recording started or stopped.
    void recordingChanged();

private:
    int RecordingKey_ = -1;
    QFile MacroRecordFile;
};

}  // namespace tavolin
