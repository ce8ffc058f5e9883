/*
 * Appends lines to a file and forces each one to disk before reporting success. start() opens the
 * file and then sets the key, record() writes while that key is not negative, and a failed write
 * goes through stop(), which gives up file and key together.
 */
#include "macros/macro_recorder.h"

#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstring>

namespace tavolin {

MacroRecorder::MacroRecorder(QObject* parent) : QObject(parent) {}

QString MacroRecorder::start(int key, const QString& path) {
    stop();
    MacroRecordFile.setFileName(path);
    if (!MacroRecordFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return MacroRecordFile.errorString();
    }
    RecordingKey_ = key;
    emit recordingChanged();
    return {};
}

void MacroRecorder::stop() {
    if (MacroRecordFile.isOpen()) {
        MacroRecordFile.close();
    }
    if (RecordingKey_ >= 0) {
        RecordingKey_ = -1;
        emit recordingChanged();
    }
}

QString MacroRecorder::record(const QString& line) {
    if (!isRecording()) {
        return {};
    }
    // A crash or a power cut keeps every line recorded so far.
    const QByteArray bytes = line.toUtf8() + "\r\n";
    QString problem;
    // EINVAL and EROFS from fsync mean that the file cannot be synced, as with a pipe or a device,
    // so they do not end the recording.
    if (MacroRecordFile.write(bytes) != bytes.size() || !MacroRecordFile.flush()) {
        problem = MacroRecordFile.errorString();
    } else if (::fsync(MacroRecordFile.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!problem.isEmpty()) {
        stop();
    }
    return problem;
}

}  // namespace tavolin
