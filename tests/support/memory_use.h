#pragma once

#include <QFile>
#include <QtGlobal>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tavolin::testing {

// The process's resident set (VmRSS), in bytes; -1 when it cannot be read.
inline qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

// The memory the process holds, in bytes: its resident set. AddressSanitizer keeps freed memory
// aside for a while, so under it the heap still allocated stands in.
inline qint64 memoryInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    return residentBytes();
#endif
}

}  // namespace tavolin::testing
