/*
 * Wake-ups are counted from two sides: the kernel's count of voluntary switches, summed over the
 * process's threads, and an event filter that sorts timer events by receiver. The kernel's figures
 * are running totals, so a span is the difference of two readings.
 */
#include "wake_counters.h"

#include <QDir>
#include <QEvent>
#include <QFile>

namespace tavolin::bench {

long statusField(const QString& path, const QByteArray& name) {
    QFile status(path);
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        // The colon makes the whole name match. Of "VmRSS:  1234 kB" the unit is dropped and 1234
        // returned.
        if (line.startsWith(QByteArray(name + ':'))) {
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}

long programSwitches() {
    long total = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        // A thread that ends after the listing has no file left and adds 0.
        total += statusField(QStringLiteral("/proc/self/task/%1/status").arg(task),
                             "voluntary_ctxt_switches");
    }
    return total;
}

bool TimerCounter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Timer && watched != &quit_) {
        if (watched == &tick_) {
            ++ticks;
        } else {
            QString name = QString::fromLatin1(watched->metaObject()->className());
            if (!watched->objectName().isEmpty()) {
                name += QLatin1Char(' ') + watched->objectName();
            }
            ++others[name];
        }
    }
    // False lets the event go on to its receiver.
    return false;
}

}  // namespace tavolin::bench
