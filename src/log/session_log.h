#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace tavolin {

// The session log file: every shown line, ended by CR LF, each begun by its time of arrival
// when time stamps are on. Lines are gathered in memory and written once per received chunk,
// so logging costs one write per chunk, not one per line.
class SessionLog {
public:
    enum class Mode { Overwrite, Append };
    // The time stamps' clock: the seconds since the epoch.
    using Clock = std::function<std::time_t()>;

    SessionLog() = default;
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // Returned by open() for a name that exists and is neither a regular file nor a directory
    // (a pipe, a socket, a device): the number the system gives for a pipe nobody reads.
    static constexpr int NotRegularFile = ENXIO;
    // Returned by open() for a link that another user made, or a file of another user's.
    static constexpr int Refused = EPERM;

    // Opens `path` for writing, created (mode 0600) or emptied, or for appending; an existing
    // file keeps its mode. Returns 0 or the system's error number; a name the program does not
    // take as a file name (empty, holding a wildcard or a NUL) gives EINVAL; anything but a
    // regular file gives NotRegularFile, and a file or link of another user's Refused, with
    // errorString() naming the file and the reason. Links the user made are followed.
    int open(const QString& path, Mode mode);
    // Whether open() refuses `path` without asking the system.
    static bool refusesName(const QString& path);
    bool isOpen() const { return descriptor_ >= 0; }
    const QString& fileName() const { return fileName_; }

    // Whether each line starts with "[HH:MM:SS] ", the local time at which its first text was
    // added; off at first.
    void setTimestamps(bool on) { timestamps_ = on; }
    // Where the time stamps' time comes from; the system clock unless set.
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Adds shown text; a line end when a carriage return completed it. Nothing is written yet.
    void append(QStringView text, bool lineEnd);
    // Writes what was added since the last flush. False when that failed: the file is closed
    // then, the text dropped, and errorString() says why.
    bool flush();
    // Has everything written so far put on the disk. The wait for the disk happens on another
    // thread, so the window never stalls on a slow disk; a failure there is reported by the next
    // flush(). False as for flush().
    bool sync();
    // Writes what is left and closes the file; false when that write failed.
    bool close();
    const QString& errorString() const { return error_; }

private:
    // Shared with the thread that waits for the disk, which may outlive the log.
    struct DiskSync {
        std::atomic<bool> busy = false;
        std::atomic<int> error = 0;
    };

    bool fail(const QString& reason);
    void appendTimestamp();
    int refuseNotRegular(const QString& path);
    void startDiskSync();

    int descriptor_ = -1;
    QString fileName_;
    QByteArray pending_;
    bool unsynced_ = false;
    bool timestamps_ = false;
    // The next text added begins a line of the file.
    bool atLineStart_ = true;
    Clock clock_ = [] { return std::time(nullptr); };
    // The stamp is made anew only when the second has changed, not for every line.
    std::time_t stampSecond_ = std::numeric_limits<std::time_t>::min();
    std::array<char, 11> stamp_{'[', '0', '0', ':', '0', '0', ':', '0', '0', ']', ' '};
    std::shared_ptr<DiskSync> diskSync_ = std::make_shared<DiskSync>();
    QString error_;
};

// The file the log dialog chose, and whether what it holds is kept.
struct LogRequest {
    QString path;
    SessionLog::Mode mode = SessionLog::Mode::Overwrite;
};

// How the log dialog tells apart the ways an open can end.
struct LogOpenResult {
    enum Kind {
        Opened,
        BadFileName,      // also the Cancel of the overwrite question
        PathAccessError,  // a directory, no permission, no such directory
        OtherError,
    };
    Kind kind = Opened;
    int number = 0;  // 0, 64, 75, or the system's error number
    QString description;

    static LogOpenResult cancelled();
    // The result for the error number from SessionLog::open(); `description`, when given, is
    // the log's own reason for refusing the file, and is always shown.
    static LogOpenResult fromError(int error, const QString& description = {});
};

}  // namespace tavolin
