// What highlights cost each received line: the search alone, on lines as a busy room sends them,
// with no highlights (the default), the README's three examples, ten words, and a pattern that
// backtracks without end until its step limit stops it.
#include <benchmark/benchmark.h>

#include <QStringList>

#include "highlights/highlights.h"

namespace {

using namespace tavolin;
using namespace Qt::StringLiterals;

QStringList roomLines() {
    const QStringList speakers{u"Al"_s, u"Bea"_s, u"Cyrano_the_Bold"_s, u"Dee"_s};
    const QStringList forms{u"%1 says, \"Has anyone seen the ferry to the north island today?\""_s,
                            u"%1 waves to everyone and sits down by the fire, warming up."_s,
                            u"%1 pages, \"meet me at the docks\" to you."_s,
                            u"%1 whispers, \"the password is under the mat\" to you."_s,
                            u"[OOC] %1: brb, dinner"_s};
    QStringList lines;
    for (int i = 0; i < 1000; ++i) {
        lines << forms.at(i % forms.size()).arg(speakers.at(i % speakers.size()));
    }
    return lines;
}

// Reading the entries and building the lines happen before the timed loop, so an iteration costs
// 1000 searches and nothing else.
void searchLines(benchmark::State& state, const QStringList& entries) {
    Highlighter highlighter;
    highlighter.setHighlights(readHighlights(entries).highlights);
    const QStringList lines = roomLines();
    qint64 found = 0;
    for (auto _ : state) {
        for (const QString& line : lines) {
            found += highlighter.match(line).has_value() ? 1 : 0;
        }
    }
    // Nothing else reads the count, so without this the compiler could drop the searches.
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * lines.size());
}

void none(benchmark::State& state) {
    searchLines(state, {});
}
void readmeExamples(benchmark::State& state) {
    searchLines(state, {u"pages, \"=bright red,notify"_s, u"/^\\S+ whispers, /=magenta,notify"_s,
                        u"/\\bCyrano\\b/=blue"_s});
}
// Only ferry, north and docks occur in the lines, so three forms in five contain none of the
// words.
void tenWords(benchmark::State& state) {
    QStringList words;
    for (const char* word : {"ferry", "docks", "dragon", "north", "sword", "guild", "storm",
                             "market", "tower", "Zed"}) {
        words << QString::fromLatin1(word) + u"=green"_s;
    }
    searchLines(state, words);
}
// A word like "waves" splits into ones and twos in 8 ways, and these counts multiply from word to
// word until punctuation fails the match.
void runawayPattern(benchmark::State& state) {
    searchLines(state, {u"/^(\\w|\\w\\w|\\s)+$/=red"_s});
}

BENCHMARK(none);
BENCHMARK(readmeExamples);
BENCHMARK(tenWords);
BENCHMARK(runawayPattern);

}  // namespace

BENCHMARK_MAIN();
