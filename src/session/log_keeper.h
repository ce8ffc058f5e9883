#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "log/session_log.h"

namespace tavolin {

// The session's log: the file the log dialog opens, what it holds put on the disk each second
// and written after each received chunk, and its closing. A write that fails closes the log and
// is told; every change of whether it runs is told too.
class LogKeeper : public QObject {
    Q_OBJECT
public:
    // `sessionReady` says whether the session is ready: a log runs only in a ready session.
    explicit LogKeeper(std::function<bool()> sessionReady, QObject* parent = nullptr);

    SessionLog& file() { return file_; }
    const SessionLog& file() const { return file_; }
    bool Logging() const { return file_.isOpen(); }

    // Opens the log file the log dialog chose; the log runs once the dialog ends accepted.
    LogOpenResult open(const LogRequest& request);
    // The log dialog ended; the log runs when it was accepted with the file open.
    void dialogFinished(bool accepted);
    // Ends the log that runs; a last write that failed is warned of.
    void close();
    // Closes the file as the program ends, telling no one.
    void shutDown();
    // Has what the log holds put on the disk: once a second.
    void sync();
    // Writes what was added to the log: once for everything a received-data event brought.
    void flush();

signals:
    void loggingChanged(bool logging);
    // `title` is always empty: the log's warnings carry none.
    void warning(const QString& text, const QString& title);

private:
    void failed();

    std::function<bool()> sessionReady_;
    SessionLog file_;
};

}  // namespace tavolin
