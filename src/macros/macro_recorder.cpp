/*
 * Writes lines to one macro file at a time and asks the system to put each on disk before the
 * next. start() opens the file, record() appends to it, and stop() closes it; RecordingKey_
 * decides whether record() writes at all.
 */
#include "macros/macro_recorder.h"

#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstring>

#include "settings/own_files.h"

namespace tavolin {

MacroRecorder::MacroRecorder(QObject* parent) : QObject(parent) {}

QString MacroRecorder::start(int key, const QString& path) {
    stop();
    const OwnFile file = openOwnFile(path, OwnFile::Mode::Truncate);
    if (file.refusal != WriteRefusal::None) {
        return file.refusalText();
    }
    const QString checkName = QStringLiteral("Check file/path name.");
    if (!file.isOpen()) {
        return checkName;
    }
    // Once this open succeeds the QFile owns the descriptor; when it fails, the descriptor has to
    // be closed here or it would leak.
    if (!MacroRecordFile.open(file.descriptor, QIODevice::WriteOnly,
                              QFileDevice::AutoCloseHandle)) {
        ::close(file.descriptor);
        return checkName;
    }
    path_ = path;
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
    // flush() must come first, since fsync() covers only what has left Qt's buffer. EINVAL and
    // EROFS mean the file does not support syncing, which does not count as a failure.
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
