// The cases that run under a real X server (Xvfb, the xcb platform). The platform is chosen
// once per process, so they run in a child process of the benchmark, which hands its figures
// back in a file for the closing table.

#pragma once

#include <QJsonObject>
#include <QString>
#include <map>
#include <vector>

namespace tavolin::bench {

// CPU over one span of the window's work.
struct CpuSpan {
    double seconds = 0;  // wall clock
    double lines = 0;    // lines the server wrote
    double program = 0;  // CPU seconds of the program's process
    double window = 0;   // of which the window's thread
    double xServer = 0;  // CPU seconds of the X server
    bool measured() const { return seconds > 0 && lines > 0; }
};

struct PixelLatency {
    double documentP50 = 0, documentP99 = 0;  // ms until the box's document changed
    double screenP50 = 0, screenP99 = 0;      // ms until the X server reported the box drawn
    int lines = 0;
    int missed = 0;  // lines no drawing of the box followed
};

// One idle program in a process of its own.
struct IdleProbe {
    QString setting;
    double seconds = 0;
    bool active = false;         // whether the window became the active one
    double dispatcherWakes = 0;  // the event loop woke
    double windowThreadSwitches = 0;
    double programSwitches = 0;
    double ticks = 0;
    std::map<QString, double> otherTimers;  // by receiver
    bool accessibilityActive = false;       // whether Qt's accessibility was switched on
    double residentMiB = 0;
    double proportionalMiB = 0;                       // shared pages counted by their share (Pss)
    double privateDirtyMiB = 0;                       // pages only this process has written to
    std::map<QString, double> residentByKind;         // MiB: Qt libraries, fonts, heap, ...
    std::vector<std::pair<QString, double>> biggest;  // the largest mappings, MiB
};

struct X11Figures {
    QString skipped;                   // why the cases did not run
    std::map<QString, CpuSpan> paced;  // "pty 960", "modem 50000", ...
    PixelLatency latency;
    std::map<QString, CpuSpan> rooms;  // "changes", "changes, 10,000 files", "same room"
    std::vector<IdleProbe> idle;

    QJsonObject toJson() const;
    static X11Figures fromJson(const QJsonObject& json);
    bool empty() const {
        return skipped.isEmpty() && paced.empty() && rooms.empty() && idle.empty() &&
               latency.lines == 0;
    }
};

// Whether the arguments ask for the X cases alone (`--x11`) or for one idle probe.
bool isX11Run(int argc, char** argv);
bool isIdleProbe(int argc, char** argv);
// Runs the X cases in this process: starts Xvfb, chooses the xcb platform, runs the cases the
// filter selects and writes their figures where `--x11-figures=FILE` says, or prints them.
int x11Main(int argc, char** argv);
// Measures one idle window (see IdleProbe) and writes it where `--idle-probe=FILE` says.
int idleProbeMain(int argc, char** argv);
// Runs x11Main in a child process with the same arguments and returns its figures.
X11Figures runX11Child(int argc, char** argv);

}  // namespace tavolin::bench
