/*
 * Opens a log in two steps: open() only opens the file and returns the result, then
 * dialogFinished() keeps or closes it and announces the state. Once it runs, a failed sync, flush
 * or close ends in failed(), which closes the file and warns.
 */
#include "session/log_keeper.h"

#include <utility>

namespace tavolin {

LogKeeper::LogKeeper(std::function<bool()> sessionReady, QObject* parent)
    : QObject(parent), sessionReady_(std::move(sessionReady)) {}

LogOpenResult LogKeeper::open(const LogRequest& request) {
    const int error = file_.open(request.path, request.mode);
    return LogOpenResult::fromError(error, file_.errorString());
}

void LogKeeper::dialogFinished(bool accepted) {
    // A line that failed meanwhile ended the session, and the log with it.
    if (Logging() && (!accepted || !sessionReady_())) {
        file_.close();
    }
    // Sent even when no file was opened, so a cancelled dialog still reports false.
    emit loggingChanged(Logging());
}

void LogKeeper::close() {
    if (!Logging()) {
        return;
    }
    // On a failed last write, failed() repeats loggingChanged(false) before its warning, so
    // receivers must accept false twice.
    const bool written = file_.close();
    emit loggingChanged(false);
    if (!written) {
        failed();
    }
}

void LogKeeper::shutDown() {
    if (Logging()) {
        file_.close();
    }
}

void LogKeeper::sync() {
    if (Logging() && !file_.sync()) {
        failed();
    }
}

void LogKeeper::flush() {
    if (Logging() && !file_.flush()) {
        failed();
    }
}

void LogKeeper::failed() {
    file_.close();
    emit loggingChanged(false);
    emit warning(QStringLiteral("The session log %1 could not be written and was closed:\n%2")
                     .arg(file_.fileName(), file_.errorString()),
                 QString());
}

}  // namespace tavolin
