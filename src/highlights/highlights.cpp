#include "highlights/highlights.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <QDir>
#include <algorithm>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "settings/settings_store.h"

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

// What RE2 is given for `pattern`: a word as itself in any letter case, an expression as
// written.
std::string sourceOf(const QString& pattern) {
    if (isExpression(pattern)) {
        return expressionOf(pattern).toStdString();
    }
    return "(?i)" + RE2::QuoteMeta(pattern.toStdString());
}

// The words' search keeps its automaton's states in this much memory, room for all of them.
constexpr std::int64_t WordsMemory = 8 << 20;
// An expression's program (about 5,000 steps at most: a larger one is refused before it is
// compiled in full) and the few states its search keeps: when a line needs new states at most of
// its bytes, the search soon goes on without keeping them, which costs less.
constexpr std::int64_t ExpressionMemory = 256 << 10;

RE2::Options searchOptions(std::int64_t memory) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_never_capture(true);
    options.set_max_mem(memory);
    return options;
}

QString fromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What is wrong with an expression RE2 refused, in the player's words: first what other
// engines take and RE2 does not, then its own reason.
QString refusal(const RE2& compiled, const QString& expression) {
    const QString part = fromStd(compiled.error_arg());
    const auto cannot = [](const QString& why) {
        return u"The expression cannot be used: %1."_s.arg(why);
    };
    switch (compiled.error_code()) {
        case RE2::ErrorBadEscape:
            if (part.size() == 2 &&
                (part.at(1).isDigit() || part.at(1) == u'g' || part.at(1) == u'k')) {
                return cannot(
                    u"it refers back to what a group matched (\"%1\"), which no search "
                    u"can do in a time bounded by the line"_s.arg(part));
            }
            if (part == u"\\Z"_s) {
                return cannot(
                    u"\"\\Z\" is not taken; \"$\" or \"\\z\" stands for the end of the line"_s);
            }
            break;
        case RE2::ErrorBadPerlOp:
            if (part == u"(?="_s || part == u"(?!"_s) {
                return cannot(u"it looks ahead (\"%1\")"_s.arg(part));
            }
            if (part == u"(?<"_s &&
                (expression.contains(u"(?<="_s) || expression.contains(u"(?<!"_s))) {
                return cannot(u"it looks behind (\"(?<=\" or \"(?<!\")"_s);
            }
            if (part == u"(?<"_s) {
                return cannot(u"a named group is written \"(?P<name>...)\""_s);
            }
            if (part == u"(?>"_s) {
                return cannot(u"atomic groups (\"(?>\") are not taken"_s);
            }
            break;
        case RE2::ErrorRepeatOp:
            if (part.size() >= 2 && part.back() == u'+') {
                return cannot(u"possessive repeats (\"%1\") are not taken"_s.arg(part));
            }
            break;
        case RE2::ErrorRepeatSize:
            return cannot(u"a repeat of more than 1000 (\"%1\") is not taken"_s.arg(part));
        case RE2::ErrorPatternTooLarge:
            return cannot(u"it is too large to search every line quickly"_s);
        default:
            break;
    }
    return u"The expression is not valid: %1."_s.arg(fromStd(compiled.error()));
}

struct Examined {
    QString problem;
    bool expression = false;
    int size = 0;
};

// The pattern alone: why it cannot be used, or its size.
Examined examine(const QString& pattern) {
    if (pattern.isEmpty() || pattern == u"//"_s) {
        return {u"The pattern is empty."_s};
    }
    if (pattern.size() > highlight_limits::MaxPatternLength) {
        return {
            u"The pattern is longer than %1 characters."_s.arg(highlight_limits::MaxPatternLength)};
    }
    if (pattern.contains(u'\r') || pattern.contains(u'\n')) {
        return {u"The pattern holds a line break."_s};
    }
    if (!QStringView(pattern).isValidUtf16()) {
        return {u"The pattern holds a broken character."_s};
    }
    const bool expression = isExpression(pattern);
    const RE2 compiled(sourceOf(pattern), searchOptions(ExpressionMemory));
    if (!compiled.ok()) {
        return {refusal(compiled, expressionOf(pattern))};
    }
    return {{}, expression, compiled.ProgramSize()};
}

// The sizes the words and the expressions take so far, and how many expressions there are.
class Budget {
public:
    // Why `examined` does not fit beside what is taken; empty when it fits.
    QString problem(const Examined& examined) const {
        const int limit = examined.expression ? highlight_limits::MaxExpressionsSize
                                              : highlight_limits::MaxWordsSize;
        const int taken = examined.expression ? expressionsSize_ : wordsSize_;
        const QString kind = examined.expression ? u"expression"_s : u"word"_s;
        if (examined.size > limit) {
            return u"The %1 is too large to search every line quickly (size %2, at most %3)."_s
                .arg(kind)
                .arg(examined.size)
                .arg(limit);
        }
        if (taken + examined.size > limit) {
            return u"The %1s would be too large together to search every line quickly (size %2 "
                   u"with this one, at most %3)."_s.arg(kind)
                       .arg(taken + examined.size)
                       .arg(limit);
        }
        if (examined.expression && expressions_ == highlight_limits::MaxExpressions) {
            return u"There are already %1 expressions, as many as every line can be searched "
                   u"for quickly."_s.arg(highlight_limits::MaxExpressions);
        }
        return {};
    }
    void take(const Examined& examined) {
        (examined.expression ? expressionsSize_ : wordsSize_) += examined.size;
        expressions_ += examined.expression ? 1 : 0;
    }

private:
    int wordsSize_ = 0;
    int expressionsSize_ = 0;
    int expressions_ = 0;
};

// Why `pattern` cannot be used beside those `budget` has taken; empty when it can, and then
// it is taken.
QString takeFrom(Budget& budget, const QString& pattern) {
    const Examined examined = examine(pattern);
    if (!examined.problem.isEmpty()) {
        return examined.problem;
    }
    if (QString problem = budget.problem(examined); !problem.isEmpty()) {
        return problem;
    }
    budget.take(examined);
    return {};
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
    Budget budget;
    return takeFrom(budget, pattern);
}

QString patternProblem(const QString& pattern, const Highlights& others) {
    Budget budget;
    for (const Highlight& other : others) {
        (void)takeFrom(budget, other.pattern);
    }
    return takeFrom(budget, pattern);
}

ReadHighlights readHighlights(const QStringList& lines) {
    ReadHighlights read;
    Budget budget;  // what the highlights read take
    for (const QString& line : lines) {
        const qsizetype equals = line.lastIndexOf(u'=');
        if (equals < 0) {
            read.problems << u"\"%1\": no \"=\" before the colour."_s.arg(line);
            continue;
        }
        Highlight highlight;
        highlight.pattern = line.first(equals);
        const QStringList values = line.sliced(equals + 1).split(u',');
        const std::optional<int> colour = highlightColour(values.front());
        if (!colour) {
            read.problems << u"\"%1\": \"%2\" is no colour."_s.arg(line, values.front().trimmed());
            continue;
        }
        highlight.colour = *colour;
        bool understood = true;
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
        if (const QString problem = takeFrom(budget, highlight.pattern); !problem.isEmpty()) {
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

QString saveHighlights(SettingsStore& settings, const Highlights& highlights) {
    return settings.UpdateSettingsSection(QString::fromLatin1(SettingsFile::HighlightsHeader),
                                          highlightEntries(highlights));
}

// Words and expressions are searched apart. The words' automaton has at most a state for each of
// their letters, so it is soon made whole and then takes a step a byte, for all of them in one
// pass. An expression's may have far more states than a line makes: each is searched alone, in
// little memory, so that once new states are needed too often the search goes on without them,
// in steps of the expression's size a byte.
struct Highlighter::Search {
    Search() : words(searchOptions(WordsMemory), RE2::UNANCHORED) {}
    RE2::Set words;
    std::vector<int> wordEntries;  // the entry of each word of the set
    struct Expression {
        std::unique_ptr<RE2> compiled;
        int entry = 0;
    };
    std::vector<Expression> expressions;  // in the list's order
};

void Highlighter::setHighlights(const Highlights& highlights) {
    entries_.clear();
    search_.reset();
    auto search = std::make_shared<Search>();
    Budget budget;
    for (const Highlight& highlight : highlights) {
        if (highlight.colour < 0 || highlight.colour >= highlightColourNames().size() ||
            !takeFrom(budget, highlight.pattern).isEmpty()) {
            continue;
        }
        const int entry = static_cast<int>(entries_.size());
        if (isExpression(highlight.pattern)) {
            search->expressions.push_back({std::make_unique<RE2>(sourceOf(highlight.pattern),
                                                                 searchOptions(ExpressionMemory)),
                                           entry});
        } else if (search->words.Add(sourceOf(highlight.pattern), nullptr) >= 0) {
            search->wordEntries.push_back(entry);
        } else {
            continue;
        }
        entries_ << Match{highlight.colour, highlight.notify};
    }
    if (!search->wordEntries.empty() && !search->words.Compile()) {
        search->wordEntries.clear();
    }
    if (!entries_.isEmpty()) {
        search_ = std::move(search);
    }
}

std::optional<Highlighter::Match> Highlighter::match(QStringView text) const {
    if (entries_.isEmpty()) {
        return std::nullopt;
    }
    QStringView searched = text.first(std::min(text.size(), highlight_limits::MaxSearchedLength));
    if (searched.size() < text.size() && searched.back().isHighSurrogate()) {
        searched.chop(1);  // not half a character
    }
    const QByteArray utf8 = searched.toUtf8();
    const re2::StringPiece line(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // The first in the list gives the colour; any of them may notify.
    std::optional<int> first;
    bool notify = false;
    std::vector<int> words;
    if (!search_->wordEntries.empty() && search_->words.Match(line, &words)) {
        for (const int word : words) {
            const int entry = search_->wordEntries.at(static_cast<std::size_t>(word));
            first = std::min(first.value_or(entry), entry);
            notify = notify || entries_.at(entry).notify;
        }
    }
    for (const Search::Expression& expression : search_->expressions) {
        const bool colours = !first || expression.entry < *first;
        const bool notifies = !notify && entries_.at(expression.entry).notify;
        if ((colours || notifies) && RE2::PartialMatch(line, *expression.compiled)) {
            first = colours ? expression.entry : *first;
            notify = notify || entries_.at(expression.entry).notify;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return Match{entries_.at(*first).colour, notify};
}

}  // namespace tavolin
