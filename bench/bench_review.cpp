// What the review costs: a line leaving the output box into the review buffer (the receive hot
// path), Find over a full buffer, the buffer's memory under a 20 MB flood of long lines, and the
// review window brought up on a full buffer. Each case prints its figures as counters.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "bench_case.h"
#include "bench_support.h"
#include "log/session_log.h"
#include "session/output_model.h"
#include "session/output_view.h"
#include "session/receive_path.h"
#include "session/review_buffer.h"
#include "session/review_window.h"
#include "session/transcript.h"

namespace tavolin::bench {

namespace {

// The seeded stream's lines as the box gets them (CR LF gone, taken as Latin-1), every tenth
// drawn in a colour.
const std::vector<QString>& shownLines() {
    static const std::vector<QString> lines = [] {
        std::vector<QString> all;
        for (const QByteArray& line : streamBody()) {
            all.push_back(QString::fromLatin1(line).remove(u'\r').remove(u'\n'));
        }
        return all;
    }();
    return lines;
}

StyleRuns colourOf(std::size_t index, const QString& line) {
    StyleRuns runs;
    if (index % 10 == 0) {
        appendRun(runs, 0, std::min<qsizetype>(line.size(), 12), TextStyle{1, 0xff, 0});
    }
    return runs;
}

// The stream's lines into the box's model, with the review behind it or without, a round per
// iteration; the figure is the time a line takes.
void addLines(benchmark::State& state, bool review) {
    const std::vector<QString>& lines = shownLines();
    double seconds = 0;
    double count = 0;
    for (int round = 0; round < 5; ++round) {
        OutputModel model(109);
        ReviewBuffer buffer;
        if (review) {
            model.setReview(&buffer);
        }
        QElapsedTimer clock;
        clock.start();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            model.addLine(lines[i], true, colourOf(i, lines[i]));
        }
        seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        count += static_cast<double>(lines.size());
        benchmark::DoNotOptimize(buffer.bytes());
    }
    for (auto _ : state) {
    }
    state.counters["ns_per_line"] = seconds / count * 1e9;
}

// The box's model on text without ASCII (a letter of the basic plane and a bullet, over and over):
// a row of the receive path's bound shown a character at a time, as before Initialize on a slow
// line, and a line as long leaving the top of the box a row at a time as short lines follow it.
void rowsWithoutAscii(benchmark::State& state) {
    const QString pair = u"\u4e00\u2022"_qs;
    const QString line = pair.repeated(ReceivePath::MaxLineLength / 2 / pair.size());
    OutputModel model(109);
    QElapsedTimer clock;
    clock.start();
    for (const QChar c : line) {
        model.addLine(QString(c), false);
    }
    model.addLine(QString(), true);
    const double inCharactersMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    OutputModel leaving(109);
    leaving.addLine(line, true);
    clock.start();
    while (leaving.firstRowNumber() == 0) {
        leaving.addLine(u"short"_qs, true);
    }
    const double leavingMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
    }
    state.counters["characters"] = static_cast<double>(line.size());
    state.counters["shown_a_character_at_a_time_ms"] = inCharactersMs;
    state.counters["leaving_row_by_row_ms"] = leavingMs;
}

// A full buffer of the stream's lines behind the box.
struct FullReview {
    FullReview() {
        transcript.setCharsPerLine(109);
        const std::vector<QString>& lines = shownLines();
        for (std::size_t i = 0; i < ReviewBuffer::DefaultMaxLines + 200; ++i) {
            transcript.showReceived(lines[i], true, colourOf(i, lines[i]), false);
        }
    }
    SessionLog log;
    Transcript transcript{log};
};

// Find of a word that is nowhere, so that every line is looked at, and of one near the end; the
// figure is the best of 20 of each.
void findInFullBuffer(benchmark::State& state, Qt::CaseSensitivity sensitivity) {
    FullReview full;
    const ReviewText text = full.transcript.reviewText();
    const ReviewText::Position top{text.firstLineNumber(), 0};
    double missMs = 1e9;
    double lateMs = 1e9;
    const QString late = shownLines()[ReviewBuffer::DefaultMaxLines + 150].left(20);
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(text.findNext(u"zyzzyva"_qs, top, sensitivity));
        missMs = std::min(missMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.start();
        benchmark::DoNotOptimize(text.findPrevious(late, top, sensitivity));
        lateMs = std::min(lateMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    for (auto _ : state) {
    }
    state.counters["lines"] = static_cast<double>(text.endLineNumber() - text.firstLineNumber());
    state.counters["not_found_ms"] = missMs;
    state.counters["found_ms"] = lateMs;
}

// 20 MB of lines of the receive path's bound (32 KiB) through the box into the review: what the
// buffer counts and how far the program's resident memory grew.
void floodOfLongLines(benchmark::State& state) {
    const double before = residentMiB();
    OutputModel model(109);
    ReviewBuffer buffer;
    model.setReview(&buffer);
    const QString word = u"flood "_qs;
    qsizetype fed = 0;
    for (int i = 0; fed < 20 * 1024 * 1024; ++i) {
        QString line = word.repeated(5461) + QString::number(i);
        fed += line.size();
        model.addLine(line, true);
    }
    for (auto _ : state) {
    }
    state.counters["fed_MB"] = static_cast<double>(fed) / (1024 * 1024);
    state.counters["lines_kept"] = static_cast<double>(buffer.lines().size());
    state.counters["counted_MiB"] = static_cast<double>(buffer.bytes()) / (1024 * 1024);
    state.counters["bound_MiB"] = static_cast<double>(ReviewBuffer::MaxBytes) / (1024 * 1024);
    state.counters["rss_growth_MiB"] = residentMiB() - before;
}

// The review window on a full buffer: opened (every line put in), then 100 more lines while
// the player reads.
void windowOnFullBuffer(benchmark::State& state) {
    FullReview full;
    ReviewWindow window(full.transcript, QFont());
    QElapsedTimer clock;
    clock.start();
    window.present();
    QApplication::processEvents();
    const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    window.lines->verticalScrollBar()->setValue(0);
    const std::vector<QString>& lines = shownLines();
    for (std::size_t i = 0; i < 100; ++i) {
        full.transcript.showReceived(lines[i], true, colourOf(i, lines[i]), false);
    }
    clock.start();
    window.refresh();
    const double refreshMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
    }
    state.counters["open_ms"] = openMs;
    state.counters["refresh_100_lines_ms"] = refreshMs;
}

// What the receive path shows, into the box's model and through it into the review.
class BoxSink : public ReceiveSink {
public:
    explicit BoxSink(Transcript& transcript) : transcript_(transcript) {}
    void showLine(const QString& text, bool lineEnd, const StyleRuns& runs) override {
        transcript_.showReceived(text, lineEnd, runs, false);
    }
    void answerReceived(int) override {}
    void roomLineRead(qint64, const QString&) override {}
    void repliesUnmarked() override {}
    void setStatusText(const QString&) override {}
    void playerListsRead(const PlayerLists&) override {}

private:
    Transcript& transcript_;
};

// A server line of the receive path's bound made of `cluster`, a letter and its combining
// marks, over and over.
QByteArray lineOfClusters(const QByteArray& cluster) {
    return cluster.repeated((ReceivePath::MaxLineLength - 1) / cluster.size()) + "\r\n";
}

// The review window opened on a buffer filled through the receive path with the lines that are
// hardest to lay out: one letter under 16,000 combining accents a line, or as many letters under
// as many accents as a line keeps. The figures: how long the window took to open, how many lines
// and characters it holds, and how far the resident memory grew.
void windowOnCombiningMarks(benchmark::State& state, int marksPerLetter) {
    const double before = residentMiB();
    SessionLog log;
    Transcript transcript(log);
    transcript.setCharsPerLine(109);
    const ReviewBuffer& buffer = transcript.review();
    BoxSink sink(transcript);
    LagMeter lag;
    ReceivePath path(lag, sink);
    const QByteArray accent = "\xcc\x81";
    const QByteArray line = marksPerLetter > 1000
                                ? "a" + accent.repeated(marksPerLetter) + "\r\n"
                                : lineOfClusters("a" + accent.repeated(marksPerLetter));
    // Until the buffer's line or byte bound drops lines, and the box is full behind it.
    while (buffer.firstLineNumber() == 0) {
        path.feed(line, true);
    }
    for (int i = 0; i < OutputModel::MaxOutputLines; ++i) {
        path.feed(line, true);
    }
    ReviewWindow window(transcript, QFont());
    QElapsedTimer clock;
    clock.start();
    window.present();
    QApplication::processEvents();
    const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
    }
    state.counters["open_ms"] = openMs;
    state.counters["lines"] = static_cast<double>(buffer.lines().size());
    state.counters["window_chars_M"] =
        static_cast<double>(window.lines->document()->characterCount()) / 1e6;
    state.counters["rss_growth_MiB"] = residentMiB() - before;
}

// 20 MB into the real main window with the review window open and following: the seeded stream
// over and over, or lines of the receive path's bound. The figures are how late a 10 ms timer
// on the window's thread fired at worst, the rate, and what the review buffer and the review
// window's text hold at the end.
void floodWithReviewOpen(benchmark::State& state, bool longLines) {
    constexpr qsizetype BurstBytes = 20'000'000;
    QByteArray bytes;
    if (longLines) {
        const QByteArray line = QByteArray("flood ").repeated(5400) + "\r\n";
        bytes = line.repeated(BurstBytes / line.size() + 1);
    } else {
        while (bytes.size() < BurstBytes) {
            bytes += streamBytes();
        }
        bytes.truncate(bytes.indexOf("\r\n", BurstBytes) + 2);
    }
    ReadyWindow ready;
    if (!windowReady(state, ready)) {
        return;
    }
    ready.window.ViewReview->trigger();
    ReviewWindow* review = ready.window.reviewWindow();
    const double before = residentMiB();
    for (auto _ : state) {
        const QString last = sentinel(1);
        const Flood flood = floodWindow(ready, bytes, last);
        if (!flood.shown) {
            state.SkipWithError("the last line was never shown");
            return;
        }
        review->refresh();
        state.counters["longest_stall_ms"] = flood.longestStallMs;
        state.counters["MB/s"] = static_cast<double>(bytes.size()) / flood.seconds / 1e6;
    }
    const ReviewBuffer& buffer = ready.window.session().transcript().review();
    state.counters["lines_kept"] = static_cast<double>(buffer.lines().size());
    state.counters["counted_MiB"] = static_cast<double>(buffer.bytes()) / (1024 * 1024);
    state.counters["window_chars_M"] =
        static_cast<double>(review->lines->document()->characterCount()) / 1e6;
    state.counters["rss_growth_MiB"] = residentMiB() - before;
}

BENCHMARK_CAPTURE(addLines, box_alone, false)->Name("box_lines")->Apply(runOnce);
BENCHMARK_CAPTURE(addLines, with_review, true)->Name("box_lines_with_review")->Apply(runOnce);
BENCHMARK(rowsWithoutAscii)->Name("box_rows_without_ascii")->Apply(runOnce);
BENCHMARK_CAPTURE(findInFullBuffer, match_case, Qt::CaseSensitive)
    ->Name("find_full_buffer_match_case")
    ->Apply(runOnce);
BENCHMARK_CAPTURE(findInFullBuffer, any_case, Qt::CaseInsensitive)
    ->Name("find_full_buffer_any_case")
    ->Apply(runOnce);
BENCHMARK(floodOfLongLines)->Name("review_memory_20MB_long_lines")->Apply(runOnce);
BENCHMARK(windowOnFullBuffer)->Name("review_window_full_buffer")->Apply(runOnce);
BENCHMARK_CAPTURE(windowOnCombiningMarks, one_letter, 16000)
    ->Name("review_window_16000_accents_a_line")
    ->Apply(runOnce);
BENCHMARK_CAPTURE(windowOnCombiningMarks, letters, 4)
    ->Name("review_window_letters_with_4_accents")
    ->Apply(runOnce);
BENCHMARK_CAPTURE(floodWithReviewOpen, stream, false)
    ->Name("review_open_20MB_burst")
    ->Apply(runOnce);
BENCHMARK_CAPTURE(floodWithReviewOpen, long_lines, true)
    ->Name("review_open_20MB_long_lines")
    ->Apply(runOnce);

}  // namespace

}  // namespace tavolin::bench

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
