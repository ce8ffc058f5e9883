/*
 * Turns the figures gathered in a Summary into a table of text on standard output, one group of
 * rows per measurement, with the target or reference beside the figure. The add functions take the
 * figures in a fixed order, and what was not measured is left out, recognised by a value still at
 * its default, a missing map entry or a failed measured(). Rows are collected first and printed
 * last, because the column widths depend on all of them. The breakdown of idle memory goes
 * straight to the output and so appears above the table.
 */
#include "bench_table.h"

#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>

namespace tavolin::bench {

namespace {

// A whole number with thousands separators: 1,234,567.
QString grouped(double value) {
    // Adding 0.5 before the cast rounds to the nearest whole number, which holds for values from 0
    // up.
    QString digits = QString::number(static_cast<long long>(value + 0.5));
    // Works from the right, so that a comma already put in does not shift the places still to
    // come: 1234567 becomes 1234,567 and then 1,234,567. Stopping above 0 keeps 100 from turning
    // into ,100.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    return digits;
}

// Plain decimal notation, without an exponent however large the value.
QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// The division drops any remainder, so the name is exact for whole multiples of 1024: 65536 gives
// "64 KiB", but 1536 would give "1 KiB".
QString chunkName(int bytes) {
    if (bytes >= 1024) {
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    }
    return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
}

// The first three fields of the file are the averages over 1, 5 and 15 minutes; the process counts
// after them are dropped. Where the file cannot be opened, a question mark stands in.
QString loadAverage() {
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly)) {
        return QStringLiteral("?");
    }
    return QString::fromLatin1(load.readAll().split(' ').mid(0, 3).join(' '));
}

// Collects rows of four cells and prints them as a Markdown table with aligned columns.
class Table {
public:
    // The name is shown on the first row of a group and left blank on those that follow, so rows
    // of one measurement must be added one after another.
    void add(const QString& measurement, const QString& what, const QString& figure,
             const QString& target = {}) {
        rows_.push_back({measurement == last_ ? QString() : measurement, what, figure, target});
        // Keeps the full name, since the cell just stored may be blank and could not serve for the
        // next comparison.
        last_ = measurement;
    }
    void print() const {
        std::array<qsizetype, 4> widths{};
        const std::array<QString, 4> heading = {QStringLiteral("measurement"),
                                                QStringLiteral("case"), QStringLiteral("figure"),
                                                QStringLiteral("target")};
        // A column is as wide as its longest cell, with the heading as the minimum. This also
        // keeps the width above 0, which the change to the rule's last character below relies on.
        for (std::size_t c = 0; c < 4; ++c) {
            widths[c] = heading[c].size();
            for (const auto& row : rows_) {
                widths[c] = std::max(widths[c], row[c].size());
            }
        }
        auto line = [&](const std::array<QString, 4>& cells) {
            QString text = QStringLiteral("|");
            for (std::size_t c = 0; c < 4; ++c) {
                // Figures line up on the right, the rest on the left.
                text += QLatin1Char(' ') +
                        (c == 2 ? cells[c].rightJustified(widths[c])
                                : cells[c].leftJustified(widths[c])) +
                        QStringLiteral(" |");
            }
            std::printf("%s\n", qPrintable(text));
        };
        line(heading);
        std::array<QString, 4> rule;
        for (std::size_t c = 0; c < 4; ++c) {
            rule[c] = QString(widths[c], QLatin1Char('-'));
        }
        // A colon at the end of the dashes marks a right-aligned column in Markdown, matching the
        // padding of the figures.
        rule[2].back() = QLatin1Char(':');
        line(rule);
        for (const auto& row : rows_) {
            line(row);
        }
    }

private:
    std::vector<std::array<QString, 4>> rows_;
    // The measurement named in the latest add(), empty before the first.
    QString last_;
};

// Time above 0 tells that a case ran. The bare widget gets no target, as it is there for
// comparison.
void addThroughput(Table& table, const Summary& f) {
    const QString name = QStringLiteral("1. throughput");
    const QString target = QStringLiteral(">= 300,000 lines/s");
    auto rate = [](const Totals& totals) -> QString {
        return grouped(totals.rate()) + QStringLiteral(" lines/s");
    };
    if (f.pseudoTerminal.seconds > 0) {
        table.add(name, QStringLiteral("pseudo-terminal, log off"), rate(f.pseudoTerminal), target);
    }
    if (f.pseudoTerminalLogging.seconds > 0) {
        table.add(name, QStringLiteral("pseudo-terminal, log on"), rate(f.pseudoTerminalLogging),
                  target);
    }
    if (f.modemPlain.seconds > 0) {
        table.add(name, QStringLiteral("built-in modem, plain"), rate(f.modemPlain), target);
    }
    if (f.modemTelnet.seconds > 0) {
        table.add(name, QStringLiteral("built-in modem, telnet"), rate(f.modemTelnet), target);
    }
    if (f.bareWidget.seconds > 0) {
        table.add(name, QStringLiteral("bare QPlainTextEdit, for comparison"), rate(f.bareWidget));
    }
}

void addChunks(Table& table, const std::map<int, Totals>& chunks, const QString& session) {
    const QString name = QStringLiteral("2. chunk invariance");
    // The map is sorted by chunk size, so going backwards lists the largest chunks first.
    for (auto size = chunks.rbegin(); size != chunks.rend(); ++size) {
        table.add(
            name,
            QStringLiteral("receive path, %1, %2 chunks").arg(session, chunkName(size->first)),
            fixed(size->second.rate() / 1e6, 1) + QStringLiteral(" MB/s"));
    }
    // The ratio needs both ends of the range and a rate to divide by; when the run left out one of
    // the sizes, the row is dropped. With 300 MB/s in 64 KiB chunks and 150 MB/s in single bytes
    // it reads 2.00 x, that is, a byte costs twice as much when it comes alone.
    const auto large = chunks.find(64 * 1024);
    const auto single = chunks.find(1);
    if (large != chunks.end() && single != chunks.end() && single->second.rate() > 0) {
        table.add(name, QStringLiteral("%1: a byte in 1-byte chunks against 64 KiB").arg(session),
                  fixed(large->second.rate() / single->second.rate(), 2) + QStringLiteral(" x"),
                  QStringLiteral("<= 3 x"));
    }
}

// A p99 of 0 is the default and means the case did not run. The quiet line is shown to a hundredth
// of a millisecond and the steady one to a tenth, in keeping with their targets of 2 and 20 ms.
void addLatency(Table& table, const Summary& f) {
    const QString name = QStringLiteral("3. latency");
    if (f.quietLine.p99 > 0) {
        table.add(name, QStringLiteral("quiet line, p50 / p99"),
                  fixed(f.quietLine.p50, 2) + QStringLiteral(" / ") + fixed(f.quietLine.p99, 2) +
                      QStringLiteral(" ms"),
                  QStringLiteral("p99 <= 2 ms"));
    }
    if (f.steadyLines.p99 > 0) {
        table.add(name, QStringLiteral("1,000 lines/s, p50 / p99"),
                  fixed(f.steadyLines.p50, 1) + QStringLiteral(" / ") +
                      fixed(f.steadyLines.p99, 1) + QStringLiteral(" ms"),
                  QStringLiteral("p99 <= 20 ms"));
    }
}

void addStalls(Table& table, const Summary& f) {
    const QString name = QStringLiteral("4. stalls");
    const QString what = QStringLiteral("10 ms timer during a %1 MB burst, log %2: latest");
    // Stalls start at -1 and not 0, because a run in which the timer was not late at all gives a
    // true 0 that must be shown.
    if (f.longestStall >= 0) {
        table.add(name, what.arg(f.stallBurstMegabytes).arg(QStringLiteral("off")),
                  fixed(f.longestStall, 1) + QStringLiteral(" ms"), QStringLiteral("< 50 ms"));
    }
    if (f.longestStallLogging >= 0) {
        table.add(name, what.arg(f.stallBurstMegabytes).arg(QStringLiteral("on")),
                  fixed(f.longestStallLogging, 1) + QStringLiteral(" ms"),
                  QStringLiteral("< 50 ms"));
    }
}

void addMemory(Table& table, const Summary& f) {
    const QString name = QStringLiteral("5. memory");
    const QString what = QStringLiteral("RSS after %1 / %2 shown lines, log %3");
    // Both sizes and the growth between them: 80 and 81.5 give "80.0 / 81.5 MiB (+1.50)". The plus
    // is added by hand, while a negative number brings its own sign.
    auto figure = [](double few, double many) -> QString {
        return fixed(few, 1) + QStringLiteral(" / ") + fixed(many, 1) + QStringLiteral(" MiB (") +
               (many >= few ? QStringLiteral("+") : QString()) + fixed(many - few, 2) +
               QStringLiteral(")");
    };
    if (f.manyLinesMiB > 0) {
        table.add(name,
                  what.arg(grouped(static_cast<double>(f.fewLines)),
                           grouped(static_cast<double>(f.manyLines)), QStringLiteral("off")),
                  figure(f.fewLinesMiB, f.manyLinesMiB), QStringLiteral("within 2 MiB"));
    }
    if (f.manyLinesLoggingMiB > 0) {
        table.add(name,
                  what.arg(grouped(static_cast<double>(f.fewLines)),
                           grouped(static_cast<double>(f.manyLines)), QStringLiteral("on")),
                  figure(f.fewLinesLoggingMiB, f.manyLinesLoggingMiB),
                  QStringLiteral("within 2 MiB"));
    }
    // The one-second tick should wake the program once a second, so the expected number of
    // wake-ups is the length of the quiet spell in whole seconds.
    const Idle& idle = f.idle;
    if (idle.seconds > 0) {
        QStringList others;
        // Timers other than the tick are listed by receiver after the tick count, to show what
        // else woke the program.
        for (const auto& [receiver, count] : idle.otherTimers) {
            others << QStringLiteral("%1 %2").arg(count).arg(receiver);
        }
        table.add(
            name,
            QStringLiteral("idle %1 s: wake-ups of the window's thread / of the program")
                .arg(idle.seconds),
            QStringLiteral("%1 / %2").arg(idle.windowThreadSwitches).arg(idle.programSwitches),
            QStringLiteral("the tick only: %1").arg(static_cast<long>(idle.seconds)));
        table.add(name, QStringLiteral("idle %1 s: timer events").arg(idle.seconds),
                  QStringLiteral("%1 ticks").arg(idle.ticks) +
                      (others.isEmpty() ? QString()
                                        : QStringLiteral(", ") + others.join(QStringLiteral(", "))),
                  QStringLiteral("ticks only"));
    }
}

// The figures the comparison was filed with: this program then, TinyFugue and TinTin++, each
// min / median / max over runs on one machine; measured by whoever filed it, not by this run.
const QString FiledSlowRate =
    QStringLiteral("TinyFugue 0.14 / 0.18 / 0.18, TinTin++ 0.38 / 0.46 / 0.49; filed: %1");
// Has no place to fill in, unlike the slow rate, and serves both 50 KB/s rows as it stands.
const QString FiledFastRate = QStringLiteral(
    "TinyFugue 3.06 / 3.20 / 3.26, TinTin++ 1.20 / 1.23 / 1.26; filed: 10.48 / 10.75 / 11.12");

void addX11(Table& table, const X11Figures& x) {
    const QString name = QStringLiteral("6. under X");
    // The reason takes the place of a figure. The rest still runs, and adds rows for whatever was
    // measured.
    if (!x.skipped.isEmpty()) {
        table.add(name, QStringLiteral("skipped"), x.skipped);
    }
    // Ties a key in the map of paced spans to its wording and reference in the table. The key must
    // match the one the span was stored under exactly; otherwise its rows are silently left out.
    struct Paced {
        const char* key;
        const char* what;
        QString reference;
    };
    const std::array<Paced, 4> paced = {{
        {"pty 960", "960 B/s, pseudo-terminal",
         FiledSlowRate.arg(QStringLiteral("pty 2.30 / 2.55 / 2.64"))},
        {"modem 960", "960 B/s, built-in modem",
         FiledSlowRate.arg(QStringLiteral("modem 1.79 / 1.96 / 2.04"))},
        {"pty 50000", "50 KB/s, pseudo-terminal", FiledFastRate},
        {"modem 50000", "50 KB/s, built-in modem", FiledFastRate},
    }};
    for (const Paced& row : paced) {
        const auto found = x.paced.find(QString::fromLatin1(row.key));
        // Tested before the divisions by time and line count below.
        if (found == x.paced.end() || !found->second.measured()) {
            continue;
        }
        // The same span is given in two ways. For 1.2 s of processor time in a span of 30 s with
        // 2000 lines, the first row shows 2.40 s/min and the second 0.600 ms per line.
        const CpuSpan& span = found->second;
        table.add(name,
                  QStringLiteral("CPU s per minute at %1: program (X server)")
                      .arg(QString::fromLatin1(row.what)),
                  QStringLiteral("%1 (%2) s/min")
                      .arg(fixed(span.program * 60 / span.seconds, 2),
                           fixed(span.xServer * 60 / span.seconds, 2)),
                  row.reference);
        table.add(name,
                  QStringLiteral("CPU ms per line at %1: program [window's thread] (X server)")
                      .arg(QString::fromLatin1(row.what)),
                  QStringLiteral("%1 [%2] (%3) ms over %4 lines")
                      .arg(fixed(span.program * 1000 / span.lines, 3),
                           fixed(span.window * 1000 / span.lines, 3),
                           fixed(span.xServer * 1000 / span.lines, 3), grouped(span.lines)),
                  QStringLiteral("TinyFugue about 0.16 ms"));
    }
    const PixelLatency& latency = x.latency;
    // Without lines there are no percentiles to show. Missed lines are mentioned just when there
    // were some, since the percentiles then need reading with care.
    if (latency.lines > 0) {
        table.add(
            name, QStringLiteral("quiet line, write to the box drawn (X damage), p50 / p99"),
            fixed(latency.screenP50, 2) + QStringLiteral(" / ") + fixed(latency.screenP99, 2) +
                QStringLiteral(" ms") +
                (latency.missed > 0 ? QStringLiteral(", %1 missed").arg(latency.missed)
                                    : QString()),
            QStringLiteral("TinyFugue 1.34 / 1.74, TinTin++ 6.19 / 10.80; filed: 2.76 / 3.88"));
        table.add(name, QStringLiteral("quiet line, write to the box's document, p50 / p99"),
                  fixed(latency.documentP50, 2) + QStringLiteral(" / ") +
                      fixed(latency.documentP99, 2) + QStringLiteral(" ms"));
    }
    // Microseconds here, not milliseconds: 0.5 s over 10,000 lines is 50.0 us per line.
    for (const auto& [what, span] : x.rooms) {
        if (!span.measured()) {
            continue;
        }
        table.add(name,
                  QStringLiteral("room lines, %1: CPU per line, program (X server)").arg(what),
                  QStringLiteral("%1 (%2) us")
                      .arg(fixed(span.program * 1e6 / span.lines, 1),
                           fixed(span.xServer * 1e6 / span.lines, 1)));
    }
    // Three rows per setting: wake-ups, timer events and memory. The setting is filled in last
    // where calls to arg() are chained, so that a percent sign in it cannot be taken for a place
    // to fill.
    for (const IdleProbe& probe : x.idle) {
        QStringList others;
        for (const auto& [receiver, count] : probe.otherTimers) {
            others << QStringLiteral("%1 %2").arg(count).arg(receiver);
        }
        table.add(name,
                  QStringLiteral("idle %1 s, %2: event loop wake-ups / thread's / program's")
                      .arg(probe.seconds)
                      .arg(probe.setting),
                  QStringLiteral("%1 / %2 / %3")
                      .arg(probe.dispatcherWakes)
                      .arg(probe.windowThreadSwitches)
                      .arg(probe.programSwitches),
                  QStringLiteral("the tick only: %1").arg(probe.seconds));
        table.add(
            name,
            QStringLiteral("idle %1 s, %2: timer events").arg(probe.seconds).arg(probe.setting),
            QStringLiteral("%1 ticks").arg(probe.ticks) +
                (others.isEmpty() ? QString()
                                  : QStringLiteral(", ") + others.join(QStringLiteral(", "))),
            QStringLiteral("ticks only"));
        table.add(name, QStringLiteral("idle RSS (Pss, private dirty), %1").arg(probe.setting),
                  QStringLiteral("%1 (%2, %3) MiB")
                      .arg(fixed(probe.residentMiB, 1), fixed(probe.proportionalMiB, 1),
                           fixed(probe.privateDirtyMiB, 1)),
                  QStringLiteral("TinyFugue 9.0, TinTin++ 6.9; filed: 36.3"));
    }
}

// Where the idle program's resident memory goes, by kind and by the largest mappings.
void printResidentMemory(const X11Figures& x) {
    // Printed at once and not through the table, as the number of lines varies with the mappings
    // found.
    for (const IdleProbe& probe : x.idle) {
        std::printf("\nIdle RSS, %s: %.1f MiB\n", qPrintable(probe.setting), probe.residentMiB);
        // Copied out so that the kinds can be sorted by size, largest first; kinds of equal size
        // come in no particular order.
        std::vector<std::pair<QString, double>> kinds(probe.residentByKind.begin(),
                                                      probe.residentByKind.end());
        std::sort(kinds.begin(), kinds.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [kind, mib] : kinds) {
            std::printf("  %6.1f MiB  %s\n", mib, qPrintable(kind));
        }
        std::printf("  largest mappings:\n");
        // Printed in the order the probe holds them, with no sorting here.
        for (const auto& [path, mib] : probe.biggest) {
            std::printf("  %6.1f MiB  %s\n", mib, qPrintable(path));
        }
    }
}

}  // namespace

// The order of these calls is the order of the groups, and the numbers in their names follow it,
// so a new group needs its place in both. With nothing measured, the heading and rule are still
// printed.
void printTable(const Summary& figures) {
    Table table;
    addThroughput(table, figures);
    addChunks(table, figures.chunksReady, QStringLiteral("ready"));
    addChunks(table, figures.chunksNotReady, QStringLiteral("not ready"));
    addLatency(table, figures);
    addStalls(table, figures);
    addMemory(table, figures);
    addX11(table, figures.x11);
    printResidentMemory(figures.x11);
    // Asking for the stream's size builds the stream if no case has used it yet. The load average
    // is read at this point, after the cases, and hints at whether other work disturbed the
    // figures.
    std::printf("\nSeeded stream of %d lines (%.1f MB); %u CPUs, load average %s at the end\n\n",
                StreamLines, static_cast<double>(streamBytes().size()) / 1e6,
                std::thread::hardware_concurrency(), qPrintable(loadAverage()));
    table.print();
    // Output to a pipe or file is buffered, so this hands the table over before anything else
    // happens to the process.
    std::fflush(stdout);
}

}  // namespace tavolin::bench
