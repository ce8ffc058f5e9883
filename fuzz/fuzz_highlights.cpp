// The "[Highlights]" reader and the search on any lines: every line is either a highlight or a
// told problem; a highlight read has one of the sixteen colours and a pattern within the bounds;
// what the program writes of the highlights reads back the same, with no problem. A pattern is
// either searched for or told as unusable with a reason, never both. The search of all the
// highlights at once finds what each found alone: the colour of the first that holds, a
// notification when any that holds notifies; it looks at the line's first characters only; and
// a word highlight is found in a line that is that word, also in capitals when it is ASCII.
#include <algorithm>
#include <cstdint>

#include "highlights/highlights.h"
// Last: its macro would rename what the headers above use.
#include "fuzz_check.h"

using namespace tavolin;

namespace {

bool isExpression(const QString& pattern) {
    return pattern.size() >= 2 && pattern.front() == u'/' && pattern.back() == u'/';
}

// What the highlights found each alone say of `line`, together.
std::optional<Highlighter::Match> eachAlone(const QList<Highlighter>& alone,
                                            const Highlights& highlights, const QString& line) {
    std::optional<Highlighter::Match> found;
    for (qsizetype i = 0; i < alone.size(); ++i) {
        if (!alone.at(i).match(line)) {
            continue;
        }
        if (!found) {
            found = Highlighter::Match{highlights.at(i).colour, false};
        }
        found->notify = found->notify || highlights.at(i).notify;
    }
    return found;
}

bool same(const std::optional<Highlighter::Match>& a, const std::optional<Highlighter::Match>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->colour == b->colour && a->notify == b->notify));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(u'\n');
    const ReadHighlights read = readHighlights(lines);
    check(read.highlights.size() + read.problems.size() == lines.size());
    for (const Highlight& highlight : read.highlights) {
        check(highlight.colour >= 0 && highlight.colour < 16);
        check(!highlight.pattern.isEmpty());
        check(highlight.pattern.size() <= highlight_limits::MaxPatternLength);
        check(patternProblem(highlight.pattern).isEmpty());
    }
    const ReadHighlights again = readHighlights(highlightEntries(read.highlights));
    check(again.highlights == read.highlights);
    check(again.problems.isEmpty());

    // Each line as a pattern on its own: searched for exactly when no problem is told.
    for (const QString& line : lines) {
        Highlighter alone;
        alone.setHighlights({{line, 1, false}});
        const QString problem = patternProblem(line);
        check(alone.isEmpty() == !problem.isEmpty());
        check(problem.isEmpty() || problem.endsWith(u'.'));
    }

    Highlighter highlighter;
    highlighter.setHighlights(read.highlights);
    check(highlighter.isEmpty() == read.highlights.isEmpty());
    QList<Highlighter> alone(read.highlights.size());
    for (qsizetype i = 0; i < read.highlights.size(); ++i) {
        alone[i].setHighlights({read.highlights.at(i)});
        check(!alone.at(i).isEmpty());
    }
    // The whole input, each line, and the input over and over past the searched length.
    QStringList searched = lines;
    searched << text;
    if (!text.isEmpty()) {
        searched << text.repeated(highlight_limits::MaxSearchedLength / text.size() + 2);
    }
    for (const QString& line : searched) {
        const std::optional<Highlighter::Match> found = highlighter.match(line);
        check(same(found, eachAlone(alone, read.highlights, line)));
        const qsizetype bound = highlight_limits::MaxSearchedLength;
        if (line.size() > bound && !line.at(bound - 1).isHighSurrogate()) {
            check(same(found, highlighter.match(line.first(bound))));
        }
    }
    for (qsizetype i = 0; i < read.highlights.size(); ++i) {
        const QString& pattern = read.highlights.at(i).pattern;
        if (!isExpression(pattern)) {
            check(alone.at(i).match(pattern).has_value());
            const bool ascii = std::all_of(pattern.begin(), pattern.end(),
                                           [](QChar c) { return c.unicode() < 128; });
            check(!ascii || alone.at(i).match(pattern.toUpper()).has_value());
        }
    }
    return 0;
}
