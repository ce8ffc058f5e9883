// What highlights cost each received line: the search alone, on lines as a busy room sends them,
// with no highlights (the default), the README's three examples, ten words, and a pattern that
// a backtracking engine takes without end; then the worst: lines of the searched length made
// against each pattern, with the patterns that backtrack the longest, those whose automaton
// grows the most, and the most words.
#include <benchmark/benchmark.h>

#include <QRandomGenerator>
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

// Searches `lines` in turn, each a fresh one so that nothing learnt on one helps the next; the
// figure is the time a line takes. The label says how many of `entries` are usable.
void searchWorstLines(benchmark::State& state, const QStringList& entries,
                      const QStringList& lines) {
    const ReadHighlights read = readHighlights(entries);
    Highlighter highlighter;
    highlighter.setHighlights(read.highlights);
    qint64 found = 0;
    qsizetype next = 0;
    for (auto _ : state) {
        found += highlighter.match(lines.at(next)).has_value() ? 1 : 0;
        next = (next + 1) % lines.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetLabel(QStringLiteral("%1 of %2 usable, %3 of %4 lines found")
                       .arg(read.highlights.size())
                       .arg(entries.size())
                       .arg(found * lines.size() / std::max<qint64>(state.iterations(), 1))
                       .arg(lines.size())
                       .toStdString());
}

// `count` lines of the searched length, each runs of random ones of `pieces` (each piece from
// one to `longestRun` times over), then `tail`.
QStringList longLines(const QStringList& pieces, int longestRun, const QString& tail,
                      int count = 20) {
    QRandomGenerator random(27);
    const qsizetype length = highlight_limits::MaxSearchedLength - tail.size();
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line;
        while (line.size() < length) {
            line += pieces.at(random.bounded(static_cast<int>(pieces.size())))
                        .repeated(random.bounded(longestRun) + 1);
        }
        line.truncate(length);
        lines << line + tail;
    }
    return lines;
}

// Four patterns that refer back to what they matched, on 2,000 characters of one letter.
void referringBack(benchmark::State& state) {
    searchWorstLines(state,
                     {u"/(.+)\\1+[bc]/=red"_s, u"/(.+)\\1+[cd]/=red"_s, u"/(.+)\\1+[de]/=red"_s,
                      u"/(.+)\\1+[ef]/=red"_s},
                     longLines({u"a"_s}, 1, {}));
}
// Four that a backtracking engine tries in every way at each place, on long runs of what each
// repeats; the line's last words are what the first and the third look for.
void backtracking(benchmark::State& state) {
    searchWorstLines(state,
                     {u"/(a+)+b/=red"_s, u"/^(\\w|\\w\\w|\\s)+$/=red"_s, u"/(\\w+\\s?)+:/=red"_s,
                      u"/(x+x+)+y/=red"_s},
                     longLines({u"a"_s, u"aaaa "_s, u"x"_s}, 400, u"! ab: y"_s));
}
// Expressions that remember where each of many starts was: an automaton with a state for every
// set of them, most made anew on each line. The most expressions there may be, each as large as
// the sizes allow; then one as large as all may be; then two on lines of characters of three
// bytes each.
QStringList expressions(const QString& form, int count, int repeat) {
    QStringList entries;
    for (int i = 0; i < count; ++i) {
        entries << form.arg(repeat) + u"=red"_s;
    }
    return entries;
}
void growingAutomaton(benchmark::State& state) {
    searchWorstLines(state, expressions(u"/a[ab]{%1}c/"_s, highlight_limits::MaxExpressions, 12),
                     longLines({u"a"_s, u"b"_s}, 1, {}));
}
void largestAutomaton(benchmark::State& state) {
    searchWorstLines(state, expressions(u"/a[ab]{%1}c/"_s, 1, 140),
                     longLines({u"a"_s, u"b"_s}, 1, {}));
}
void growingAutomatonWideCharacters(benchmark::State& state) {
    searchWorstLines(state, expressions(u"/\u4e00[\u4e00\u4e01]{%1}c/"_s, 2, 20),
                     longLines({u"\u4e00"_s, u"\u4e01"_s}, 1, {}));
}
// As many words as their size allows, each 20 letters: one that the lines never hold, then one
// letter over and over, on lines of long runs of those letters.
void manyLongWords(benchmark::State& state) {
    QStringList entries;
    for (int i = 0; i < 100; ++i) {
        entries << QChar(u'd' + i % 20) + QString(19, QChar(u'a' + i % 3)) + u"=red"_s;
    }
    searchWorstLines(state, entries, longLines({u"a"_s, u"b"_s, u"c"_s}, 30, {}));
}

BENCHMARK(none);
BENCHMARK(readmeExamples);
BENCHMARK(tenWords);
BENCHMARK(runawayPattern);
BENCHMARK(referringBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(backtracking)->Unit(benchmark::kMicrosecond);
BENCHMARK(growingAutomaton)->Unit(benchmark::kMicrosecond);
BENCHMARK(largestAutomaton)->Unit(benchmark::kMicrosecond);
BENCHMARK(growingAutomatonWideCharacters)->Unit(benchmark::kMicrosecond);
BENCHMARK(manyLongWords)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
