#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>

namespace tavolin {

// One word or pattern of "[Highlights]": a received line that holds it is drawn in `colour`,
// and raises a desktop notification while the window is in the background when `notify`.
// In the settings file: `pattern=colour` or `pattern=colour,notify`, the pattern being all that
// stands before the last "=". A pattern is text found in any letter case, or a regular
// expression between slashes (`/^\S+ pages, "/`), matched as written in RE2's syntax, whose
// search takes a time bounded by the line's length, whatever the expression.
struct Highlight {
    QString pattern;
    int colour = 1;  // one of the box's sixteen
    bool notify = false;
    friend bool operator==(const Highlight&, const Highlight&) = default;
};
using Highlights = QList<Highlight>;

namespace highlight_limits {
// Patterns longer than this are refused: the file is outside input.
inline constexpr qsizetype MaxPatternLength = 200;
// Only the first characters of a line are searched, whatever its length.
inline constexpr qsizetype MaxSearchedLength = 2000;
// A pattern's size is that of its compiled automaton (RE2's program): at worst, the steps its
// search takes for each byte of the line. The words together, and the expressions together, may
// be at most this large, and there may be at most this many expressions, so that one line's
// search stays within a bound whatever they are. The words' automaton is soon made whole and
// then takes a step a byte; each expression's may need new states on every line.
inline constexpr int MaxWordsSize = 2000;
inline constexpr int MaxExpressionsSize = 150;
inline constexpr int MaxExpressions = 6;
}  // namespace highlight_limits

// The names of the box's sixteen colours, 0..15: "black", "red", ... "white", then "grey" and
// the bright forms "bright red" ... "bright white".
const QStringList& highlightColourNames();
// The colour a name stands for, in any letter case; nullopt for none.
std::optional<int> highlightColour(QStringView name);

// Why `pattern` cannot be a highlight, for the player; empty when it can.
QString patternProblem(const QString& pattern);
// The same, where `others` are the highlights beside it: the words together and the expressions
// together must stay within their sizes (highlight_limits).
QString patternProblem(const QString& pattern, const Highlights& others);

struct ReadHighlights {
    Highlights highlights;
    // One line per entry that was skipped, saying why.
    QStringList problems;
};
// Reads the entry lines of "[Highlights]"; entries that cannot be used, and those that would make
// the highlights too large together, are skipped and told.
ReadHighlights readHighlights(const QStringList& lines);
// The entry line that readHighlights reads back as `highlight`.
QString highlightEntry(const Highlight& highlight);
QStringList highlightEntries(const Highlights& highlights);

class SettingsStore;

// Saves `highlights` as the "[Highlights]" section of the settings file;
// returns a warning for the player when the file was left unchanged.
QString saveHighlights(SettingsStore& settings, const Highlights& highlights);

// Finds the highlights in received lines: all the words in one pass over the line, each
// expression in one. With none it costs one check per line.
class Highlighter {
public:
    struct Match {
        int colour = 0;
        bool notify = false;
    };

    // Takes the usable ones of `highlights`, in their order while they fit together.
    void setHighlights(const Highlights& highlights);
    bool isEmpty() const { return entries_.isEmpty(); }

    // The colour of the first highlight `text` holds, and whether any highlight it holds
    // notifies; nullopt when it holds none.
    std::optional<Match> match(QStringView text) const;

private:
    // The compiled patterns, each with its entry.
    struct Search;

    QList<Match> entries_;  // the colour and notify of each highlight taken, in the list's order
    std::shared_ptr<const Search> search_;
};

}  // namespace tavolin
