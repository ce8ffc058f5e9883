#pragma once

#include <QByteArrayView>
#include <QList>
#include <cstdint>

namespace tavolin {

// How received text is drawn, as the server's SGR escape sequences (ESC [ ... m) set it: a colour
// of the box's sixteen for the text and for its background, or the box's own, and bold,
// underline and inverse. Four bytes, compared as one value.
struct TextStyle {
    // The box's own colour, in place of one of the sixteen (0..7, and 8..15 their bright forms).
    static constexpr std::uint8_t DefaultColour = 0xff;
    enum Flag : std::uint8_t { Bold = 1, Underline = 2, Inverse = 4 };

    std::uint8_t foreground = DefaultColour;
    std::uint8_t background = DefaultColour;
    std::uint8_t flags = 0;

    bool isDefault() const { return *this == TextStyle(); }
    bool has(Flag flag) const { return (flags & flag) != 0; }
    // One number for the whole style, to find its drawn form again.
    std::uint32_t key() const {
        return std::uint32_t{foreground} | std::uint32_t{background} << 8 |
               std::uint32_t{flags} << 16;
    }
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// `length` characters of a line's text from `start` drawn in `style`. A line's runs are in order,
// never overlap, never touch another run of the same style, and leave text in the box's own
// style uncovered, so that a line without colour has none.
struct StyleRun {
    qsizetype start = 0;
    qsizetype length = 0;
    TextStyle style;
    qsizetype end() const { return start + length; }
    friend bool operator==(const StyleRun&, const StyleRun&) = default;
};
using StyleRuns = QList<StyleRun>;

// Adds the run of `length` characters at `start` in `style` after `runs`, which end at or before
// `start`: nothing for the box's own style or no characters, and one longer run where it meets
// the last run of the same style.
void appendRun(StyleRuns& runs, qsizetype start, qsizetype length, TextStyle style);
// Adds `more`, the runs of text put after `offset` characters, to `runs`.
void appendRuns(StyleRuns& runs, const StyleRuns& more, qsizetype offset);
// `runs` of text that loses its first `count` characters.
void dropFront(StyleRuns& runs, qsizetype count);
// The runs of `length` characters drawn as `runs` say, but all of them in the text colour
// `foreground`: how a highlighted line is drawn.
StyleRuns withForeground(const StyleRuns& runs, qsizetype length, std::uint8_t foreground);

// Applies the parameters of one SGR sequence (the bytes between ESC [ and m: digits, ";" and
// ":") to `style`: 0 or nothing resets it; 1 and 22 bold, 4 and 24 underline, 7 and 27 inverse;
// 30-37, 90-97 the text colour and its bright form, 40-47, 100-107 the background, 39 and 49 the
// box's own; 38 and 48 with 5;n (256 colours) or 2;r;g;b (24-bit), also written with ":", the
// nearest of the sixteen. Unknown or malformed parameters are passed over, the rest still apply.
void applySgr(TextStyle& style, QByteArrayView parameters);

// The colours of the palette as 0xRRGGBB: the sixteen a terminal names (the nearest colour of a
// 256-colour or 24-bit sequence is one of these).
std::uint32_t paletteColour(int index);
// The one of the sixteen nearest to `rgb` (0xRRGGBB), as the eye judges distance.
int nearestPaletteColour(std::uint32_t rgb);

// What a style looks like in the box, whose text is black on white: the text colour and the
// background (`hasBackground` false for the box's own), both 0xRRGGBB. The sixteen text colours
// are drawn darker on the white box, so that white, bright yellow or cyan text stays readable;
// text on a background of its own that would not stand out from it is drawn black or white,
// whichever stands out more.
struct ShownColours {
    std::uint32_t foreground = 0;
    std::uint32_t background = 0xffffff;
    bool hasBackground = false;
};
ShownColours shownColours(TextStyle style);
// How far the two colours stand apart, as the accessibility guidelines count contrast: 1 for the
// same colour, 21 for black on white.
double contrastRatio(std::uint32_t a, std::uint32_t b);

}  // namespace tavolin
