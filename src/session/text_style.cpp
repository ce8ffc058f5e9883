/*
 * Turns SGR parameters into TextStyle values, works out the colours those are drawn in, and edits
 * the lists of styled runs. applySgr pulls parameters from an SgrReader and changes the style it
 * is given, so a style carries over from one sequence to the next. It reduces wider colours to a
 * palette index, which shownColours later turns into RGB. appendRuns and withForeground build
 * their lists through appendRun, which does the merging.
 */
#include "session/text_style.h"

#include <array>
#include <cmath>

namespace tavolin {

namespace {

// The sixteen as terminals show them (xterm's), which the sequences name.
constexpr std::array<std::uint32_t, 16> Palette = {
    0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
    0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};

// The sixteen as text on the white box: each stands out from white at least 4.5 to 1, the bright
// forms lighter than the plain ones where that still holds. White and bright white become
// greys, bright yellow a dark gold.
constexpr std::array<std::uint32_t, 16> OnWhite = {
    0x000000, 0xb00000, 0x006000, 0x6e5000, 0x0000a0, 0x800080, 0x006060, 0x6a6a6a,
    0x4a4a4a, 0xe00000, 0x008700, 0x8a7000, 0x3030ff, 0xc000c0, 0x008080, 0x767676};

constexpr std::uint32_t Black = 0x000000;
constexpr std::uint32_t White = 0xffffff;
// Text on a background of its own is redrawn black or white below this contrast.
constexpr double LeastContrast = 3.0;

int red(std::uint32_t rgb) {
    return static_cast<int>((rgb >> 16) & 0xffU);
}
int green(std::uint32_t rgb) {
    return static_cast<int>((rgb >> 8) & 0xffU);
}
int blue(std::uint32_t rgb) {
    return static_cast<int>(rgb & 0xffU);
}

std::uint32_t rgbOf(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

// The colour of the 256-colour palette's `index`: the sixteen, a 6x6x6 cube, 24 greys.
std::uint32_t colour256(int index) {
    if (index < 16) {
        return Palette[static_cast<std::size_t>(index)];
    }
    if (index < 232) {
        static constexpr std::array<int, 6> Levels = {0, 95, 135, 175, 215, 255};
        // The offset is a three-digit number in base 6, red first: index 208 gives 192, digits 5,
        // 2, 0, and so 0xff8700.
        const int cube = index - 16;
        return rgbOf(Levels[static_cast<std::size_t>(cube / 36)],
                     Levels[static_cast<std::size_t>(cube / 6 % 6)],
                     Levels[static_cast<std::size_t>(cube % 6)]);
    }
    // The ramp runs from 8 at index 232 to 238 at index 255.
    const int grey = 8 + 10 * (index - 232);
    return rgbOf(grey, grey, grey);
}

double luminance(std::uint32_t rgb) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(red(rgb)) + 0.7152 * linear(green(rgb)) + 0.0722 * linear(blue(rgb));
}

// The parameters of an SGR sequence one at a time, each with its ":" parts; an empty part is
// -1, a number too large for any use (or not a number) TooLarge.
class SgrReader {
public:
    static constexpr int MaxParts = 6;
    static constexpr int TooLarge = 9999;
    struct Parameter {
        std::array<int, MaxParts> parts{};
        int count = 0;
        // A part that was not written reads as -1, like an empty one, so callers need not check
        // the count first.
        int value(int i) const {
            return i < std::min(count, MaxParts) ? parts[static_cast<std::size_t>(i)] : -1;
        }
    };

    explicit SgrReader(QByteArrayView text) : text_(text) {}

    bool next(Parameter& parameter) {
        // Greater than, not equal: at the very end one more, empty parameter is still due, so
        // empty text gives one parameter and "1;" gives two.
        if (at_ > text_.size()) {
            return false;
        }
        parameter = Parameter();
        int part = -1;
        for (; at_ < text_.size() && text_[at_] != ';'; ++at_) {
            const char c = text_[at_];
            if (c == ':') {
                add(parameter, part);
                part = -1;
            } else if (c >= '0' && c <= '9') {
                // Capping at every digit keeps a long number from overflowing; once at TooLarge,
                // further digits leave it there.
                part = std::min(TooLarge, std::max(part, 0) * 10 + (c - '0'));
            } else {
                part = TooLarge;
            }
        }
        add(parameter, part);
        // Steps over the ";", or past the end of the text, which is what makes the next call
        // return false.
        ++at_;
        return true;
    }

private:
    static void add(Parameter& parameter, int part) {
        if (parameter.count < MaxParts) {
            parameter.parts[static_cast<std::size_t>(parameter.count)] = part;
        }
        ++parameter.count;
    }

    QByteArrayView text_;
    qsizetype at_ = 0;
};

bool isByte(int value) {
    return value >= 0 && value <= 255;
}

// The palette index that 5;n or 2;r;g;b give, or -1.
int extendedColour(int mode, int first, int second, int third) {
    if (mode == 5) {
        return isByte(first) ? nearestPaletteColour(colour256(first)) : -1;
    }
    if (mode == 2 && isByte(first) && isByte(second) && isByte(third)) {
        return nearestPaletteColour(rgbOf(first, second, third));
    }
    return -1;
}

void setColour(TextStyle& style, bool background, int index) {
    if (index < 0) {
        return;
    }
    (background ? style.background : style.foreground) = static_cast<std::uint8_t>(index);
}

void setFlag(TextStyle& style, TextStyle::Flag flag, bool on) {
    style.flags = static_cast<std::uint8_t>(on ? style.flags | flag : style.flags & ~flag);
}

// A parameter written with ":" parts carries all it needs in itself.
void applyParts(TextStyle& style, const SgrReader::Parameter& parameter) {
    const int value = parameter.value(0);
    if (value == 38 || value == 48) {
        const int mode = parameter.value(1);
        // 2 may be followed by a colour space before its three values.
        const int skip = mode == 2 && parameter.count >= 6 ? 1 : 0;
        // 38:2:255:0:0 has five parts, so red is part 2; 38:2::255:0:0 has six, so red is part 3.
        setColour(style, value == 48,
                  extendedColour(mode, parameter.value(2 + skip), parameter.value(3 + skip),
                                 parameter.value(4 + skip)));
    } else if (value == 4) {
        // 4:0 clears the flag; another value, such as 4:3, or an empty part sets it.
        setFlag(style, TextStyle::Underline, parameter.value(1) != 0);
    }
}

}  // namespace

// The mask keeps the index inside the table, but it also turns DefaultColour into 15, so
// shownColours tests for that first.
std::uint32_t paletteColour(int index) {
    return Palette[static_cast<std::size_t>(index & 15)];
}

// Tries all sixteen and keeps the lowest distance, the first entry winning a tie. For 0xff8700,
// entry 3 (0xcdcd00) scores 7246 + 19600 + 0 = 26846 and beats entry 11 (0xffff00) with 57600 and
// entry 9 (0xff0000) with 72900.
int nearestPaletteColour(std::uint32_t rgb) {
    // The "red mean" weighting: closer to what the eye sees than plain RGB distance, and cheap.
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < static_cast<int>(Palette.size()); ++i) {
        const std::uint32_t candidate = Palette[static_cast<std::size_t>(i)];
        const long meanRed = (red(rgb) + red(candidate)) / 2;
        const long dr = red(rgb) - red(candidate);
        const long dg = green(rgb) - green(candidate);
        const long db = blue(rgb) - blue(candidate);
        const long distance =
            (((512 + meanRed) * dr * dr) >> 8) + 4 * dg * dg + (((767 - meanRed) * db * db) >> 8);
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Parameters act from left to right on the same style: 1;38;5;208;4 sets bold, then foreground 3,
// then underline.
void applySgr(TextStyle& style, QByteArrayView parameters) {
    SgrReader reader(parameters);
    SgrReader::Parameter parameter;
    while (reader.next(parameter)) {
        if (parameter.count > 1) {
            applyParts(style, parameter);
            continue;
        }
        // An empty parameter becomes 0 and so resets: "1;" sets bold and then clears it again.
        const int value = std::max(parameter.value(0), 0);
        if (value == 38 || value == 48) {
            // Written with ";", the mode and its values are the parameters that follow.
            SgrReader::Parameter mode;
            if (!reader.next(mode)) {
                return;
            }
            // A mode other than 5 or 2 takes no values, so the parameters after it are applied as
            // codes of their own.
            const int taken = mode.value(0) == 5 ? 1 : mode.value(0) == 2 ? 3 : 0;
            std::array<int, 3> values = {-1, -1, -1};
            for (int i = 0; i < taken; ++i) {
                SgrReader::Parameter part;
                if (!reader.next(part)) {
                    return;
                }
                values[static_cast<std::size_t>(i)] = part.value(0);
            }
            setColour(style, value == 48,
                      extendedColour(mode.value(0), values[0], values[1], values[2]));
            continue;
        }
        if (value == 0) {
            style = TextStyle();
        } else if (value == 1 || value == 22) {
            setFlag(style, TextStyle::Bold, value == 1);
        } else if (value == 4 || value == 24) {
            setFlag(style, TextStyle::Underline, value == 4);
        } else if (value == 7 || value == 27) {
            setFlag(style, TextStyle::Inverse, value == 7);
        } else if (value >= 30 && value <= 37) {
            setColour(style, false, value - 30);
        } else if (value >= 90 && value <= 97) {
            setColour(style, false, value - 90 + 8);
        } else if (value >= 40 && value <= 47) {
            setColour(style, true, value - 40);
        } else if (value >= 100 && value <= 107) {
            setColour(style, true, value - 100 + 8);
        } else if (value == 39) {
            style.foreground = TextStyle::DefaultColour;
        } else if (value == 49) {
            style.background = TextStyle::DefaultColour;
        }
    }
}

// The 0.05 keeps black from dividing by zero; black on white gives 1.05 / 0.05 = 21. The order of
// the arguments does not matter.
double contrastRatio(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ShownColours shownColours(TextStyle style) {
    const bool ownForeground = style.foreground == TextStyle::DefaultColour;
    const bool ownBackground = style.background == TextStyle::DefaultColour;
    ShownColours shown;
    // The box's own colours swap too, so a plain inverse style is white on black. The swapped text
    // takes the plain palette, since OnWhite is meant for the white box.
    if (style.has(TextStyle::Inverse)) {
        shown.hasBackground = true;
        shown.background = ownForeground ? Black : paletteColour(style.foreground);
        shown.foreground = ownBackground ? White : paletteColour(style.background);
    } else if (ownBackground) {
        shown.foreground = ownForeground ? Black : OnWhite[style.foreground & 15U];
        // Returns before the contrast check, since OnWhite's colours already stand out from white.
        return shown;
    } else {
        shown.hasBackground = true;
        shown.background = paletteColour(style.background);
        shown.foreground = ownForeground ? Black : paletteColour(style.foreground);
    }
    // Blue 0x0000ee on black reaches only about 2.2, so it becomes white. The ratios of black and
    // of white against one background multiply to 21, so the larger is at least about 4.5 and the
    // replacement passes the limit.
    if (contrastRatio(shown.foreground, shown.background) < LeastContrast) {
        shown.foreground =
            contrastRatio(Black, shown.background) >= contrastRatio(White, shown.background)
                ? Black
                : White;
    }
    return shown;
}

// Compares only with the last run, so runs must be added in text order; out of order they would
// neither merge nor stay sorted.
void appendRun(StyleRuns& runs, qsizetype start, qsizetype length, TextStyle style) {
    if (length <= 0 || style.isDefault()) {
        return;
    }
    if (!runs.isEmpty() && runs.back().end() == start && runs.back().style == style) {
        runs.back().length += length;
        return;
    }
    runs.append({start, length, style});
}

void appendRuns(StyleRuns& runs, const StyleRuns& more, qsizetype offset) {
    for (const StyleRun& run : more) {
        appendRun(runs, run.start + offset, run.length, run.style);
    }
}

void dropFront(StyleRuns& runs, qsizetype count) {
    if (runs.isEmpty()) {
        return;  // a row without colour costs nothing more
    }
    qsizetype gone = 0;
    while (gone < runs.size() && runs[gone].end() <= count) {
        ++gone;
    }
    if (gone > 0) {
        runs.remove(0, gone);
    }
    for (StyleRun& run : runs) {
        const qsizetype start = std::max<qsizetype>(run.start - count, 0);
        // Must come before the new start is stored, as end() needs the old one. A run from 3 to 8
        // with 5 characters dropped starts at 0 with length 8 - 5 - 0 = 3.
        run.length = run.end() - count - start;
        run.start = start;
    }
}

// Fills the gaps between runs too: with length 10 and a bold run from 3 to 5, the result is plain
// 0 to 3, bold 3 to 5, plain 5 to 10. Touching runs that differed only in text colour merge.
StyleRuns withForeground(const StyleRuns& runs, qsizetype length, std::uint8_t foreground) {
    StyleRuns coloured;
    TextStyle plain;
    plain.foreground = foreground;
    qsizetype done = 0;
    for (const StyleRun& run : runs) {
        appendRun(coloured, done, run.start - done, plain);
        TextStyle style = run.style;
        style.foreground = foreground;
        appendRun(coloured, run.start, run.length, style);
        done = run.end();
    }
    appendRun(coloured, done, length - done, plain);
    return coloured;
}

}  // namespace tavolin
