#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "serial/line_sender.h"
#include "session/line_encoding.h"
#include "session/text_style.h"

namespace tavolin {

// Where the decoder's text goes: the session's output box, a test's record.
class LineSink {
public:
    virtual ~LineSink() = default;
    // Show `text` at the end of the output box, with a line end when a line end from the server
    // (CR, LF, or a pair of them) or the line length bound completed it, and log it. `runs` say
    // how its characters are drawn; text they leave out is drawn plain, so text without colour
    // comes with none.
    virtual void showLine(const QString& text, bool lineEnd, const StyleRuns& runs) = 0;
};

// Reads each line the decoder completes while the session is ready, before it is shown.
class LineReader {
public:
    virtual ~LineReader() = default;
    // Returns whether `line` is shown; one that is not leaves the box's row as it was.
    virtual bool readLine(const QString& line) = 0;
};

// Turns the bytes from the serial line into lines and their style runs. A line ends at CR, at LF,
// or at a pair of the two in either order; escape sequences are removed whole, and those that set
// the text's style (SGR: colours, bold) set the style of the text after them, across lines and
// reads, until one resets it; out-of-band lines (the MUD Client Protocol's: "#$#" and a message
// name) are never shown. Text is read a sequence at a time: valid UTF-8 as its characters, any
// other byte in the Windows character set. Control characters are dropped, and so are the
// combining marks past the first few on one character, as a terminal keeps only a few on a cell.
// Before the session is ready text is shown as it comes; once it is ready only whole lines are,
// each read first. Feeding a stream in one piece or in any number of pieces gives the same result.
class LineDecoder {
public:
    // A line that never brings its line end is shown once it is this long.
    static constexpr qsizetype MaxLineLength = tavolin::MaxLineLength;
    // The combining marks (accents and other marks, Unicode's Mn, Mc and Me) kept on one
    // character; those after them are dropped before the line is shown, read or logged. Format
    // characters and characters that show nothing between them leave them on the same character.
    static constexpr int MaxCombiningMarks = 4;

    // `reader`, where there is one, reads the lines completed while the session is ready.
    explicit LineDecoder(LineSink& sink, LineReader* reader = nullptr);

    // Everything one received-data event brought. `sessionReady` is read for the whole call.
    // Inline, so that a byte that comes on its own costs no call of its own on the way in.
    void feed(QByteArrayView bytes, bool sessionReady);

    // Text that is only ASCII and needs no decoding.
    static constexpr bool isPrintable(char c) { return c >= ' ' && c <= '~'; }

    // Before the session is ready, a second passed with nothing received: a row held back as it
    // may still begin an out-of-band line ("#", "#$", "#$#") is a prompt, and is shown, as is
    // text that came while the session was ready and still waits for its line end.
    void showHeldStart();

    // The filtered text of the line not yet completed.
    QByteArray LineBuffer() const { return QByteArray(LineBuffer_.get(), lineLength_); }

    // Whether the server has sent a valid UTF-8 character of more than one byte, since the decoder
    // began or since `resetUtf8Seen`.
    bool utf8Seen() const { return utf8Seen_; }
    void resetUtf8Seen() { utf8Seen_ = false; }

    // Whether shown text comes with its style runs; without, the style is still followed, so
    // that text is drawn as the server meant once they are on again.
    void setColours(bool on) {
        colours_ = on;
        setLineStyle(lineStyle_);
    }
    bool colours() const { return colours_; }
    // The style the server set, for the text still to come.
    TextStyle style() const { return style_; }
    // Text from here on is plain, as after a reset from the server (a new call begins).
    void resetStyle() { setStyle(TextStyle()); }

private:
    // The first character of an out-of-band line.
    static constexpr char OutOfBandStart = '#';
    // A tab may take the line up to 7 characters past the bound before it is completed.
    static constexpr qsizetype LineCapacity = MaxLineLength + 8;
    // Where the scan stands inside an escape sequence: after ESC, after ESC and intermediate
    // bytes, in a control sequence (ESC [), or in a string (ESC ], P, X, ^ or _) and after an ESC
    // within it, which may begin its terminator ESC \.
    enum class Escape : unsigned char {
        None,
        Start,
        Intermediate,
        ControlSequence,
        String,
        StringEscape
    };
    // Bounds on a sequence, its ESC included, so that a lone ESC or a sequence that never ends
    // cannot swallow text without end: past them the sequence is dropped and its next byte is
    // read as text. Strings (window titles, links) are given more room.
    static constexpr int MaxSequenceLength = 64;
    static constexpr int MaxStringLength = 512;

    // Filters `bytes` into the line, completing it at each line end and at the bound.
    void filter(QByteArrayView bytes, bool sessionReady);
    // Drops from the line buffer, from `scanned_` on, the combining marks past the bound, up to a
    // character that may yet be completed.
    void boundCombiningMarks();
    // The first `length` bytes of the line buffer are taken: the style the marks among them set
    // is the next text's, and the marks after them move with the bytes.
    void forgetMarksUpTo(qsizetype length);
    // Skips the bytes of an escape sequence from `at`; returns where the text goes on.
    qsizetype skipEscape(const char* data, qsizetype at, qsizetype size);
    // The control sequence just ended with `final`: an SGR sequence sets the style.
    void endControlSequence(unsigned char final);
    // Text from the end of the line buffer on is drawn in `style`.
    void setStyle(TextStyle style);
    void setLineStyle(TextStyle style) {
        lineStyle_ = style;
        lineStyled_ = colours_ && !style.isDefault();
    }
    // Empties the runs, in storage of their own.
    void clearRuns();
    // Makes the runs of the first `length` bytes of the line buffer, shown as `line_`, and leaves
    // the style of the bytes after them for the next text.
    void takeRuns(qsizetype length);
    // The runs of a text of `length` characters all in the style the line starts with: none for
    // plain text, at the cost of one look.
    const StyleRuns& runsOfOneStyle(qsizetype length) {
        return lineStyled_ ? oneRun(length) : noRuns_;
    }
    const StyleRuns& oneRun(qsizetype length);
    // Shows or reads the line's text; `atBound` when the line length bound completed it.
    void completeLine(bool lineEnd, bool sessionReady, bool atBound = false);
    // What the text of the open row so far says of it: an out-of-band line, a row that is not
    // one, or a start too short to tell, which is held back before the session is ready
    // instead of shown as it comes.
    enum class OutOfBand : unsigned char { No, Undecided, Yes };
    OutOfBand outOfBandStart(const QString& text) const;
    // Holds the row back as it may be out of band; `text` is its bytes without a character still
    // to come.
    void holdRow(QByteArrayView text);
    // Reads the bytes of the out-of-band line held since `heldUtf8Read_` for UTF-8, up to a
    // character that may yet be completed.
    void readHeldLineForUtf8();
    // Forgets the out-of-band line that just ended, and the row it stood on.
    void dropOutOfBandLine();

    LineSink& sink_;
    LineReader* reader_;
    // Taken once at its greatest size: a byte costs a copy, not a call into QByteArray, also
    // when the line brings its bytes one event at a time.
    std::unique_ptr<char[]> LineBuffer_ = std::make_unique<char[]>(LineCapacity);
    qsizetype lineLength_ = 0;
    // The line buffer's bytes before this are read for the bound on combining marks; past it
    // come ASCII bytes and a character that may yet be completed.
    qsizetype scanned_ = 0;
    // The combining marks on the last character read, across reads and the line length bound.
    int marksOnCharacter_ = 0;
    // The completed line as the sink gets it.
    QString line_;
    // Bytes already shown on the box's open row (text shown before a line end came).
    qsizetype openRowLength_ = 0;
    // Whether the open row shows any text yet: only a row that shows none can be out of band.
    bool rowShown_ = false;
    // Whether the line held back is known to be out of band; it is dropped at its end.
    bool outOfBandLine_ = false;
    // The bytes of the out-of-band line held before this have been read for UTF-8.
    qsizetype heldUtf8Read_ = 0;
    // Whether the line holds bytes 128..255, so that it needs decoding.
    bool highBytes_ = false;
    // Whether the server sent valid UTF-8 of more than one byte since the last reset.
    bool utf8Seen_ = false;
    // The CR or LF that ended the last line; its partner makes one pair with it while no text
    // has come since (the line and the open row are still empty).
    char pairEnd_ = 0;
    Escape escape_ = Escape::None;
    int escapeLength_ = 0;
    // The parameter and intermediate bytes of the control sequence being read.
    std::array<char, MaxSequenceLength> sequenceBytes_{};
    int sequenceByteCount_ = 0;
    // The style of the text to come, and of the line buffer's first byte; a mark tells where in
    // the buffer the style changed (never at its start: that is `lineStyle_`).
    struct StyleMark {
        qsizetype offset = 0;
        TextStyle style;
    };
    TextStyle style_;
    TextStyle lineStyle_;
    // Whether text in `lineStyle_` is shown with a run: colours are on and it is not the box's
    // own. Looked at once a character on a slow line.
    bool lineStyled_ = false;
    std::vector<StyleMark> marks_;
    // Where in the shown text the marks fall; the runs the sink gets. Both keep their storage.
    std::vector<qsizetype> markPositions_;
    StyleRuns runs_;
    const StyleRuns noRuns_;
    bool colours_ = true;
};

inline void LineDecoder::feed(QByteArrayView bytes, bool sessionReady) {
    // A slow line brings a byte per event: a plain one joins the line, or before the session is
    // ready it is shown at once, in the one-character text shown before if the sink let go of it.
    if (bytes.size() == 1 && isPrintable(bytes.front()) && escape_ == Escape::None &&
        lineLength_ + openRowLength_ + 1 < MaxLineLength) {
        if (!sessionReady && lineLength_ == 0 && line_.size() == 1 && line_.isDetached() &&
            (rowShown_ || bytes.front() != OutOfBandStart)) {
            line_.data()[0] = QLatin1Char(bytes.front());
            sink_.showLine(line_, false, runsOfOneStyle(1));
            ++openRowLength_;
            rowShown_ = true;
            marksOnCharacter_ = 0;
            return;
        }
        LineBuffer_[static_cast<std::size_t>(lineLength_++)] = bytes.front();
    } else {
        filter(bytes, sessionReady);
    }
    // Before the session is ready whatever arrived is shown at once, even without a line end,
    // unless it may be the start of an out-of-band line.
    if (!sessionReady && lineLength_ > 0) {
        completeLine(false, sessionReady);
    }
}

}  // namespace tavolin
