// The "[Highlights]" reader on any lines: every line is either a highlight or a told problem; a
// highlight read has one of the sixteen colours and a pattern within the bounds; what the program
// writes of the highlights reads back the same, with no problem; and a word highlight is found in
// a line that is that word, also in capitals when it is ASCII.
#include <algorithm>
#include <cstdint>

#include "highlights/highlights.h"
// Last: its macro would rename what the headers above use.
#include "fuzz_check.h"

using namespace tavolin;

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

    Highlighter highlighter;
    highlighter.setHighlights(read.highlights);
    check(highlighter.isEmpty() == read.highlights.isEmpty());
    (void)highlighter.match(text);
    for (const Highlight& highlight : read.highlights) {
        const bool expression = highlight.pattern.size() >= 2 &&
                                highlight.pattern.front() == u'/' &&
                                highlight.pattern.back() == u'/';
        if (!expression) {
            check(highlighter.match(highlight.pattern).has_value());
            const bool ascii = std::all_of(highlight.pattern.begin(), highlight.pattern.end(),
                                           [](QChar c) { return c.unicode() < 128; });
            check(!ascii || highlighter.match(highlight.pattern.toUpper()).has_value());
        }
    }
    return 0;
}
