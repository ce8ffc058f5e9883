/*
 * Reads highlight entries from settings lines, writes them back, and searches received text for
 * them. patternProblem() is the one gate for patterns: readHighlights() reports what it refuses,
 * and Highlighter::setHighlights() silently leaves the same patterns out. Expressions are compiled
 * with a step limit in front, both when checked and when used. Highlighter prepares its searches
 * once in setHighlights(), so match() only runs them.
 */
#include "highlights/highlights.h"

#include <QDir>

#include "settings/settings_file.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NotifyWord = u"notify";

// A pattern between slashes is a regular expression; "/" alone is text.
bool isExpression(QStringView pattern) {
    // The size check keeps a lone "/" from serving as both slashes. "//" does pass here, as an
    // empty expression, and patternProblem() refuses it by name.
    return pattern.size() >= 2 && pattern.front() == u'/' && pattern.back() == u'/';
}

// Only for a pattern that isExpression() accepts: "/a+/" gives "a+", while a shorter text would
// make the length negative.
QString expressionOf(QStringView pattern) {
    return pattern.sliced(1, pattern.size() - 2).toString();
}

// The expression with the step limit set in front, where only the program's own options go.
QString limitPrefix() {
    return u"(*LIMIT_MATCH=%1)"_s.arg(highlight_limits::MatchStepLimit);
}

QRegularExpression limitedExpression(const QString& expression) {
    return QRegularExpression(limitPrefix() + expression);
}

}  // namespace

// The position in this list is the colour number kept in Highlight::colour, from 0 for black to 15
// for bright white. The dialog's colour box is filled from it too, so its order must match the
// numbers.
const QStringList& highlightColourNames() {
    static const QStringList names{u"black"_s,        u"red"_s,
                                   u"green"_s,        u"yellow"_s,
                                   u"blue"_s,         u"magenta"_s,
                                   u"cyan"_s,         u"white"_s,
                                   u"grey"_s,         u"bright red"_s,
                                   u"bright green"_s, u"bright yellow"_s,
                                   u"bright blue"_s,  u"bright magenta"_s,
                                   u"bright cyan"_s,  u"bright white"_s};
    return names;
}

// Spaces around the name are ignored, so " Bright Red" gives 9. Spaces inside it must match
// exactly.
std::optional<int> highlightColour(QStringView name) {
    const QStringList& names = highlightColourNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

QString patternProblem(const QString& pattern) {
    if (pattern.isEmpty() || pattern == u"//"_s) {
        return u"The pattern is empty."_s;
    }
    // Checked before anything is compiled, so an overlong expression never reaches the compiler.
    // The slashes count towards the length.
    if (pattern.size() > highlight_limits::MaxPatternLength) {
        return u"The pattern is longer than %1 characters."_s.arg(
            highlight_limits::MaxPatternLength);
    }
    // An entry is a single line of the settings file, so such a pattern could not be read back.
    if (pattern.contains(u'\r') || pattern.contains(u'\n')) {
        return u"The pattern holds a line break."_s;
    }
    if (!isExpression(pattern)) {
        return {};
    }
    const QString expression = expressionOf(pattern);
    // Options in front would undo the step limit.
    if (expression.startsWith(u"(*"_s)) {
        return u"The expression cannot begin with \"(*\"."_s;
    }
    // Error offsets count the prefix too. "(*LIMIT_MATCH=200000)" is 21 characters, so an offset
    // of 23 is told as 23 - 21 + 1 = character 3.
    const QRegularExpression compiled = limitedExpression(expression);
    if (!compiled.isValid()) {
        // Counted from the expression's first character, after its slash.
        return u"The expression is not valid: %1 (at character %2)."_s.arg(compiled.errorString())
            .arg(compiled.patternErrorOffset() - limitPrefix().size() + 1);
    }
    return {};
}

ReadHighlights readHighlights(const QStringList& lines) {
    ReadHighlights read;
    for (const QString& line : lines) {
        // The last "=" divides the entry, so a pattern may hold "=" itself: "a=b=red,notify" is
        // the pattern "a=b" in red. The pattern is not trimmed, as spaces in it count.
        const qsizetype equals = line.lastIndexOf(u'=');
        if (equals < 0) {
            read.problems << u"\"%1\": no \"=\" before the colour."_s.arg(line);
            continue;
        }
        Highlight highlight;
        highlight.pattern = line.first(equals);
        // Splitting gives at least one value, even for "a=", whose empty colour name is then
        // refused. Commas in the pattern do no harm, since only the part after the "=" is split.
        const QStringList values = line.sliced(equals + 1).split(u',');
        const std::optional<int> colour = highlightColour(values.front());
        if (!colour) {
            read.problems << u"\"%1\": \"%2\" is no colour."_s.arg(line, values.front().trimmed());
            continue;
        }
        highlight.colour = *colour;
        bool understood = true;
        // Each further value must be "notify". Saying it twice is accepted, but a comma at the end
        // leaves an empty value and the entry is refused.
        for (qsizetype i = 1; i < values.size(); ++i) {
            if (values.at(i).trimmed().compare(NotifyWord, Qt::CaseInsensitive) == 0) {
                highlight.notify = true;
            } else {
                understood = false;
            }
        }
        if (!understood) {
            read.problems << u"\"%1\": only \"notify\" may follow the colour."_s.arg(line);
            continue;
        }
        if (const QString problem = patternProblem(highlight.pattern); !problem.isEmpty()) {
            read.problems << u"\"%1\": %2"_s.arg(line, problem);
            continue;
        }
        read.highlights << highlight;
    }
    return read;
}

QString highlightEntry(const Highlight& highlight) {
    // A colour number outside the list is written as black, so the entry can still be read back.
    QString entry = highlight.pattern + u'=' +
                    highlightColourNames().value(highlight.colour, highlightColourNames().front());
    if (highlight.notify) {
        entry += u',' + NotifyWord.toString();
    }
    return entry;
}

QStringList highlightEntries(const Highlights& highlights) {
    QStringList entries;
    for (const Highlight& highlight : highlights) {
        entries << highlightEntry(highlight);
    }
    return entries;
}

QString saveHighlights(const QString& directory, const Highlights& highlights) {
    return SettingsFile(directory).UpdateSettingsSection(
        QString::fromLatin1(SettingsFile::HighlightsHeader), highlightEntries(highlights));
}

// Entries keep their order, which decides the colour in match(). Pattern and colour are checked
// here again because the list need not come from readHighlights().
void Highlighter::setHighlights(const Highlights& highlights) {
    entries_.clear();
    for (const Highlight& highlight : highlights) {
        if (!patternProblem(highlight.pattern).isEmpty() || highlight.colour < 0 ||
            highlight.colour >= highlightColourNames().size()) {
            continue;
        }
        Entry entry{highlight, std::nullopt, {}};
        // Whether `expression` is set is also how holds() tells the two kinds apart. Words ignore
        // letter case; expressions do not, unless they ask for it themselves.
        if (isExpression(highlight.pattern)) {
            entry.expression = limitedExpression(expressionOf(highlight.pattern));
            entry.expression->optimize();
        } else {
            entry.word = QStringMatcher(highlight.pattern, Qt::CaseInsensitive);
        }
        entries_ << entry;
    }
}

bool Highlighter::holds(const Entry& entry, QStringView text) const {
    if (entry.expression) {
        return entry.expression->match(text).hasMatch();
    }
    return entry.word.indexIn(text) >= 0;
}

// The first entry that fits sets the colour, and later ones can only add the notification. With
// "gold" in yellow and then "dragon" in red with notify, the line "gold dragon" gives yellow, 3,
// and notify true.
std::optional<Highlighter::Match> Highlighter::match(QStringView text) const {
    if (entries_.isEmpty()) {
        return std::nullopt;
    }
    const QStringView searched =
        text.first(std::min(text.size(), highlight_limits::MaxSearchedLength));
    std::optional<Match> found;
    for (const Entry& entry : entries_) {
        // Saves searches: once a match is found, entries without notify are passed over, and once
        // notify is set, all the rest are.
        if (found && (found->notify || !entry.highlight.notify)) {
            continue;  // nothing this one could add
        }
        if (!holds(entry, searched)) {
            continue;
        }
        if (!found) {
            found = Match{entry.highlight.colour, entry.highlight.notify};
        } else {
            found->notify = true;
        }
    }
    return found;
}

}  // namespace tavolin
