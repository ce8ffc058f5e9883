// What an idle window's wake-ups are counted with: the context switches from /proc and the timer
// events that reach the window's thread.

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>

namespace tavolin::bench {

// A field of a /proc status file, such as "voluntary_ctxt_switches"; its number, 0 if absent.
long statusField(const QString& path, const QByteArray& name);
// The voluntary context switches of every thread of this process.
long programSwitches();

// Counts the timer events that reach the window's thread, by receiver; `quit` is the
// benchmark's own timer and not counted.
class TimerCounter : public QObject {
public:
    TimerCounter(const QObject& tick, const QObject& quit) : tick_(tick), quit_(quit) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

    long ticks = 0;
    std::map<QString, long> others;  // by class name, and object name where it has one

private:
    const QObject& tick_;
    const QObject& quit_;
};

}  // namespace tavolin::bench
