#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringMatcher>
#include <QStringView>
#include <optional>

namespace tavolin {

// One word or pattern of "[Highlights]": a received line that holds it is drawn in `colour`,
// and raises a desktop notification while the window is in the background when `notify`.
// In the settings file: `pattern=colour` or `pattern=colour,notify`, the pattern being all that
// stands before the last "=". A pattern is text found in any letter case, or a regular
// expression between slashes (`/^\S+ pages, "/`), matched as written.
struct Highlight {
    QString pattern;
    int colour = 1;  // one of the box's sixteen
    bool notify = false;
    friend bool operator==(const Highlight&, const Highlight&) = default;
};
using Highlights = QList<Highlight>;

namespace highlight_limits {
// Patterns longer than this are refused: the file is outside input, and a long expression can
// take long to match.
inline constexpr qsizetype MaxPatternLength = 200;
// Only the first characters of a line are searched, whatever its length.
inline constexpr qsizetype MaxSearchedLength = 2000;
// An expression that needs more steps than this on one line counts as not matching, so that a
// pattern such as (a+)+b cannot freeze the program.
inline constexpr int MatchStepLimit = 200000;
}  // namespace highlight_limits

// The names of the box's sixteen colours, 0..15: "black", "red", ... "white", then "grey" and
// the bright forms "bright red" ... "bright white".
const QStringList& highlightColourNames();
// The colour a name stands for, in any letter case; nullopt for none.
std::optional<int> highlightColour(QStringView name);

// Why `pattern` cannot be a highlight, for the player; empty when it can.
QString patternProblem(const QString& pattern);

struct ReadHighlights {
    Highlights highlights;
    // One line per entry that was skipped, saying why.
    QStringList problems;
};
// Reads the entry lines of "[Highlights]"; entries that cannot be used are skipped and told.
ReadHighlights readHighlights(const QStringList& lines);
// The entry line that readHighlights reads back as `highlight`.
QString highlightEntry(const Highlight& highlight);
QStringList highlightEntries(const Highlights& highlights);

// Saves `highlights` as the "[Highlights]" section of the settings file in `directory`;
// returns a warning for the player when the file was left unchanged.
QString saveHighlights(const QString& directory, const Highlights& highlights);

// Finds the highlights in received lines. With none it costs one check per line.
class Highlighter {
public:
    struct Match {
        int colour = 0;
        bool notify = false;
    };

    // Takes the usable ones of `highlights`.
    void setHighlights(const Highlights& highlights);
    bool isEmpty() const { return entries_.isEmpty(); }

    // The colour of the first highlight `text` holds, and whether any highlight it holds
    // notifies; nullopt when it holds none.
    std::optional<Match> match(QStringView text) const;

private:
    struct Entry {
        Highlight highlight;
        std::optional<QRegularExpression> expression;
        // A word's search, prepared once.
        QStringMatcher word;
    };
    bool holds(const Entry& entry, QStringView text) const;

    QList<Entry> entries_;
};

}  // namespace tavolin
