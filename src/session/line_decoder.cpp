#include "session/line_decoder.h"

#include <algorithm>
#include <cstring>

#include "session/line_encoding.h"

namespace tavolin {

namespace {

// Bytes 128..255 are kept for the line's decoding: parts of UTF-8 characters, or characters of
// the Windows character set.
bool isHigh(char c) {
    return (static_cast<unsigned char>(c) & 0x80U) != 0;
}

bool isText(char c) {
    return LineDecoder::isPrintable(c) || isHigh(c);
}

constexpr char EscapeByte = '\x1b';

// The UTF-8 of U+0300 begins with this byte: no combining mark begins with one below it.
constexpr unsigned char FirstMarkLead = 0xcc;

// Lines beginning with this and a message name are out of band (the MUD Client Protocol's):
// never shown.
constexpr char OutOfBandPrefix[] = "#$#";
constexpr qsizetype OutOfBandPrefixLength = 3;

// Whether `c` may begin the message name after the prefix: a letter or "_" begins a name, "*" and
// ":" the lines of a value of several lines. Anything else ("#$# menu") is no message.
bool beginsMessageName(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '*' || u == ':';
}

}  // namespace

LineDecoder::LineDecoder(LineSink& sink, LineReader* reader) : sink_(sink), reader_(reader) {}

void LineDecoder::filter(QByteArrayView bytes, bool sessionReady) {
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        if (escape_ != Escape::None) {
            i = skipEscape(data, i, size);
            continue;
        }
        const char c = data[i];
        if (isText(c)) {
            // Take the whole run of text at once, up to the line length bound; a run of ASCII
            // needs no decoding.
            const qsizetype room = MaxLineLength - (lineLength_ + openRowLength_);
            const qsizetype stop = std::min(size, i + room);
            qsizetype end = i + 1;
            while (end < stop && isPrintable(data[end])) {
                ++end;
            }
            const bool high = isHigh(c) || (end < stop && isHigh(data[end]));
            if (high) {
                highBytes_ = true;
                while (end < stop && isText(data[end])) {
                    ++end;
                }
            }
            std::memcpy(LineBuffer_.get() + lineLength_, data + i,
                        static_cast<std::size_t>(end - i));
            lineLength_ += end - i;
            i = end;
            // Dropped marks leave room: the run was taken to the bound as if nothing were
            // dropped, so the bound falls where it would in any other cutting of the bytes.
            if (high) {
                boundCombiningMarks();
            }
        } else {
            ++i;
            switch (c) {
                case '\t':
                    std::memset(LineBuffer_.get() + lineLength_, ' ', 8);
                    lineLength_ += 8;
                    break;
                case '\r':
                case '\n':
                    // CR LF and LF CR end one line; CR CR and LF LF end two. Text between
                    // them, even text shown at once, parts them.
                    if (pairEnd_ != 0 && pairEnd_ != c && lineLength_ == 0 && openRowLength_ == 0) {
                        pairEnd_ = 0;
                    } else {
                        pairEnd_ = c;
                        completeLine(true, sessionReady);
                    }
                    continue;
                case EscapeByte:
                    escape_ = Escape::Start;
                    escapeLength_ = 1;
                    continue;
                default:
                    // Other control characters and DEL are dropped; a pair of line ends stays
                    // one across them, as across escape sequences.
                    continue;
            }
        }
        if (lineLength_ + openRowLength_ >= MaxLineLength) {
            completeLine(true, sessionReady, true);
            pairEnd_ = 0;
        }
    }
}

qsizetype LineDecoder::skipEscape(const char* data, qsizetype at, qsizetype size) {
    // Finals end a sequence and are skipped; a byte that cannot be part of one ends it and is
    // read as text. Other control characters inside a sequence are dropped, as in text, but a
    // line end is never part of a sequence.
    const auto end = [this](qsizetype next) {
        escape_ = Escape::None;
        return next;
    };
    while (at < size) {
        if (escape_ == Escape::ControlSequence) {
            // Parameter and intermediate bytes are taken in one run, up to the bound.
            const qsizetype stop = std::min(size, at + (MaxSequenceLength - escapeLength_));
            const qsizetype from = at;
            while (at < stop && data[at] >= 0x20 && data[at] <= 0x3f) {
                ++at;
            }
            // The bound keeps them within the sequence's own storage.
            std::memcpy(sequenceBytes_.data() + sequenceByteCount_, data + from,
                        static_cast<std::size_t>(at - from));
            sequenceByteCount_ += static_cast<int>(at - from);
            escapeLength_ += static_cast<int>(at - from);
            if (at == size) {
                return at;
            }
        }
        const auto c = static_cast<unsigned char>(data[at]);
        if (c == '\r' || c == '\n') {
            return end(at);
        }
        const bool inString = escape_ == Escape::String || escape_ == Escape::StringEscape;
        if (++escapeLength_ > (inString ? MaxStringLength : MaxSequenceLength)) {
            return end(at);
        }
        if (escape_ == Escape::StringEscape) {
            if (c == '\\') {
                return end(at + 1);
            }
            // Any other ESC begins a new sequence, whose first byte after ESC this is.
            escape_ = Escape::Start;
            escapeLength_ = 2;
        }
        if (c == EscapeByte && !inString) {
            escape_ = Escape::Start;
            escapeLength_ = 1;
            ++at;
            continue;
        }
        switch (escape_) {
            case Escape::Start:
                if (c == '[') {
                    escape_ = Escape::ControlSequence;
                    sequenceByteCount_ = 0;
                } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
                    escape_ = Escape::String;
                } else if (c >= 0x20 && c <= 0x2f) {
                    escape_ = Escape::Intermediate;
                } else if (c >= 0x30 && c <= 0x7e) {
                    return end(at + 1);
                } else if (c >= 0x7f) {
                    return end(at);
                }
                break;
            case Escape::Intermediate:
                if (c >= 0x30 && c <= 0x7e) {
                    return end(at + 1);
                }
                if (c >= 0x7f) {
                    return end(at);
                }
                break;
            case Escape::ControlSequence:
                if (c >= 0x40 && c <= 0x7e) {
                    endControlSequence(c);
                    return end(at + 1);
                }
                if (c >= 0x7f) {
                    return end(at);
                }
                break;
            case Escape::String:
                if (c == 0x07) {
                    return end(at + 1);
                }
                if (c == EscapeByte) {
                    escape_ = Escape::StringEscape;
                }
                break;
            case Escape::StringEscape:
            case Escape::None:
                break;
        }
        ++at;
    }
    return at;
}

void LineDecoder::boundCombiningMarks() {
    char* const buffer = LineBuffer_.get();
    const QByteArrayView bytes(buffer, lineLength_);
    qsizetype read = scanned_;
    qsizetype write = scanned_;
    // Style marks after the scan's start move down with the bytes before them; one inside a
    // dropped character falls where it was.
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), scanned_,
                                 [](qsizetype at, const StyleMark& m) { return at < m.offset; });
    while (read < lineLength_) {
        if (marksOnCharacter_ == 0) {
            // With no marks on the last character, nothing below U+0300 changes the count: those
            // characters, whose bytes are all below 0xcc (as no lead byte of a mark is), move as a
            // run.
            qsizetype end = read;
            while (end < lineLength_ && static_cast<unsigned char>(buffer[end]) < FirstMarkLead) {
                ++end;
            }
            if (end > read) {
                for (; mark != marks_.end() && mark->offset < end; ++mark) {
                    mark->offset -= read - write;
                }
                if (write != read) {
                    std::memmove(buffer + write, buffer + read,
                                 static_cast<std::size_t>(end - read));
                }
                write += end - read;
                read = end;
                continue;
            }
        }
        const ReadCharacter character = readCharacter(bytes, read);
        if (character.length == 0) {
            break;
        }
        bool keep = true;
        switch (character.kind) {
            case ReadCharacter::Kind::Mark:
                keep = marksOnCharacter_ < MaxCombiningMarks;
                marksOnCharacter_ += keep ? 1 : 0;
                utf8Seen_ = utf8Seen_ || character.utf8;
                break;
            case ReadCharacter::Kind::Base:
                marksOnCharacter_ = 0;
                break;
            case ReadCharacter::Kind::Neutral:
                break;
        }
        for (; mark != marks_.end() && mark->offset < read + character.length; ++mark) {
            mark->offset = keep || mark->offset <= read ? mark->offset - (read - write) : write;
        }
        if (keep && write != read) {
            std::memmove(buffer + write, buffer + read, static_cast<std::size_t>(character.length));
        }
        write += keep ? character.length : 0;
        read += character.length;
    }
    if (write == read) {
        scanned_ = read;
        return;
    }
    for (; mark != marks_.end(); ++mark) {
        mark->offset -= read - write;
    }
    std::memmove(buffer + write, buffer + read, static_cast<std::size_t>(lineLength_ - read));
    lineLength_ -= read - write;
    scanned_ = write;
    // Marks that now stand at the start set the line's style, as a mark there never does.
    if (!marks_.empty() && marks_.front().offset == 0) {
        forgetMarksUpTo(0);
    }
}

void LineDecoder::endControlSequence(unsigned char final) {
    // Only parameters make an SGR sequence: a private one ("?", ">") or one with intermediates
    // is something else that ends in "m".
    const QByteArrayView parameters(sequenceBytes_.data(), sequenceByteCount_);
    if (final != 'm' || !std::all_of(parameters.begin(), parameters.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == ';' || c == ':';
        })) {
        return;
    }
    TextStyle style = style_;
    applySgr(style, parameters);
    setStyle(style);
}

void LineDecoder::setStyle(TextStyle style) {
    if (style == style_) {
        return;
    }
    style_ = style;
    if (lineLength_ == 0) {
        setLineStyle(style);
    } else if (!marks_.empty() && marks_.back().offset == lineLength_) {
        marks_.back().style = style;
    } else {
        marks_.push_back({lineLength_, style});
    }
}

void LineDecoder::clearRuns() {
    // Storage the sink kept is let go rather than copied.
    if (!runs_.isDetached()) {
        runs_ = StyleRuns();
    }
    runs_.clear();
}

void LineDecoder::takeRuns(qsizetype length) {
    clearRuns();
    // A line in one style needs no marks.
    if (marks_.empty()) {
        if (colours_) {
            appendRun(runs_, 0, line_.size(), lineStyle_);
        }
        return;
    }
    // The marks within the text, and where they fall in it.
    std::size_t within = 0;
    while (within < marks_.size() && marks_[within].offset < length) {
        ++within;
    }
    if (colours_) {
        markPositions_.resize(within);
        for (std::size_t i = 0; i < within; ++i) {
            markPositions_[i] = marks_[i].offset;
        }
        if (highBytes_) {
            toTextPositions(QByteArrayView(LineBuffer_.get(), length), markPositions_);
        }
        TextStyle style = lineStyle_;
        qsizetype from = 0;
        for (std::size_t i = 0; i < within; ++i) {
            appendRun(runs_, from, markPositions_[i] - from, style);
            style = marks_[i].style;
            from = markPositions_[i];
        }
        appendRun(runs_, from, line_.size() - from, style);
    }
    forgetMarksUpTo(length);
}

void LineDecoder::forgetMarksUpTo(qsizetype length) {
    // The last mark up to the end of the bytes taken, one right at it too, sets the style of what
    // follows them.
    std::size_t within = 0;
    while (within < marks_.size() && marks_[within].offset <= length) {
        ++within;
    }
    if (within > 0) {
        setLineStyle(marks_[within - 1].style);
    }
    marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(within));
    for (StyleMark& mark : marks_) {
        mark.offset -= length;
    }
    // Large storage is let go, as the line's text is.
    constexpr std::size_t ReusedMarks = 256;
    if (marks_.empty() && marks_.capacity() > ReusedMarks) {
        marks_ = {};
        markPositions_ = {};
    }
}

const StyleRuns& LineDecoder::oneRun(qsizetype length) {
    // Text shown a character at a time mostly comes in the style of the one before.
    const StyleRun run{0, length, lineStyle_};
    if (runs_.isDetached() && runs_.size() == 1 && runs_.constFirst() == run) {
        return runs_;
    }
    clearRuns();
    runs_.append(run);
    return runs_;
}

LineDecoder::OutOfBand LineDecoder::outOfBandStart(const QString& text) const {
    // What decides is the text the row would show: bytes that show nothing come before it.
    const QLatin1StringView prefix(OutOfBandPrefix, OutOfBandPrefixLength);
    if (rowShown_ || text.isEmpty()) {
        return OutOfBand::No;
    }
    if (text.size() <= prefix.size()) {
        return prefix.startsWith(text) ? OutOfBand::Undecided : OutOfBand::No;
    }
    return text.startsWith(prefix) && beginsMessageName(text[prefix.size()]) ? OutOfBand::Yes
                                                                             : OutOfBand::No;
}

void LineDecoder::holdRow(QByteArrayView text) {
    // Bytes before the row's text that show nothing are taken as shown on the row, as they are
    // when they come in a read of their own, so that what is held never depends on where the
    // reads were cut.
    const qsizetype hidden = highBytes_ ? hiddenPrefixLength(text) : 0;
    if (hidden == 0) {
        return;
    }
    forgetMarksUpTo(hidden);
    std::memmove(LineBuffer_.get(), LineBuffer_.get() + hidden,
                 static_cast<std::size_t>(lineLength_ - hidden));
    lineLength_ -= hidden;
    scanned_ = std::max<qsizetype>(0, scanned_ - hidden);
    openRowLength_ += hidden;
}

void LineDecoder::showHeldStart() {
    if (outOfBandLine_ || lineLength_ == 0) {
        return;
    }
    if (!rowShown_) {
        // Judged as the text it shows, as when it was held.
        const QByteArrayView bytes(LineBuffer_.get(), lineLength_);
        QString text;
        if (highBytes_) {
            fromMixedBytes(bytes.first(lineLength_ - incompleteUtf8Tail(bytes)), text);
        } else {
            text = QLatin1StringView(bytes);
        }
        // Shown, the row is in band whatever follows.
        rowShown_ = outOfBandStart(text) == OutOfBand::Undecided;
    }
    // Text that came while the session was ready waits for its line end; now it is shown as any
    // read before Initialize shows it, on a row that shows text too.
    completeLine(false, false);
}

void LineDecoder::readHeldLineForUtf8() {
    const QByteArrayView bytes(LineBuffer_.get(), lineLength_);
    qsizetype at = heldUtf8Read_;
    while (at < lineLength_) {
        if (!isHigh(bytes[at])) {
            ++at;
            continue;
        }
        const ReadCharacter character = readCharacter(bytes, at);
        if (character.length == 0) {
            break;
        }
        at += character.length;
        if (character.utf8) {
            utf8Seen_ = true;
            break;
        }
    }
    heldUtf8Read_ = at;
}

void LineDecoder::dropOutOfBandLine() {
    // Bytes before it that showed nothing leave the row as empty as they found it; the style its
    // sequences set goes on.
    lineLength_ = 0;
    scanned_ = 0;
    marksOnCharacter_ = 0;
    marks_.clear();
    setLineStyle(style_);
    highBytes_ = false;
    outOfBandLine_ = false;
    openRowLength_ = 0;
}

void LineDecoder::completeLine(bool lineEnd, bool sessionReady, bool atBound) {
    // The text goes into the storage of the line before, unless the sink kept that; large storage
    // is let go, so that a row holding a short line never keeps the room of a long one.
    constexpr qsizetype ReusedCapacity = 256;
    // A line known to be out of band is not decoded again while it is held. Never shown, it
    // still tells whether the server speaks UTF-8, as its bytes come, as when it comes in one
    // read.
    if (outOfBandLine_) {
        if (highBytes_ && !utf8Seen_) {
            readHeldLineForUtf8();
        }
        if (lineEnd) {
            dropOutOfBandLine();
        }
        return;
    }
    if (highBytes_) {
        boundCombiningMarks();
    }
    // A UTF-8 character cut by the bound or by the end of what arrived is held back for the
    // text that follows, so that it is never shown broken.
    const QByteArrayView bytes(LineBuffer_.get(), lineLength_);
    const qsizetype tail = highBytes_ && (atBound || !lineEnd) ? incompleteUtf8Tail(bytes) : 0;
    const QByteArrayView text = bytes.first(lineLength_ - tail);
    if (line_.capacity() > ReusedCapacity) {
        line_ = QString();
    }
    if (!highBytes_) {
        line_ = QLatin1StringView(text);
    } else {
        fromMixedBytes(text, line_, &utf8Seen_);
    }
    switch (outOfBandStart(line_)) {
        case OutOfBand::Yes:
            if (lineEnd) {
                dropOutOfBandLine();
            } else {
                // Held, as it comes, to its end; what of it was decoded has been read for UTF-8.
                holdRow(text);
                outOfBandLine_ = true;
                heldUtf8Read_ = lineLength_ - tail;
            }
            return;
        case OutOfBand::Undecided:
            if (!lineEnd) {
                // Held until the next character tells, or a quiet second shows it a prompt.
                holdRow(text);
                return;
            }
            break;
        case OutOfBand::No:
            break;
    }
    // A line without colour passes with one look at the marks.
    if (!marks_.empty() || lineStyled_ || !runs_.isEmpty()) {
        takeRuns(text.size());
    }
    std::memmove(LineBuffer_.get(), LineBuffer_.get() + text.size(),
                 static_cast<std::size_t>(tail));
    // A line's marks are on its characters; the marks after a row the bound cut are still on the
    // character it ended with. Text without high bytes is all characters of its own.
    if ((lineEnd && !atBound) || (!highBytes_ && !text.isEmpty())) {
        marksOnCharacter_ = 0;
    }
    lineLength_ = tail;
    scanned_ = 0;
    highBytes_ = tail > 0;
    const bool show = !sessionReady || reader_ == nullptr || reader_->readLine(line_);
    // The bound counts bytes, also those of characters that are not shown.
    const qsizetype openRowLength = lineEnd ? 0 : openRowLength_ + text.size();
    if (!show || (!lineEnd && line_.isEmpty())) {
        openRowLength_ = show ? openRowLength : openRowLength_;
        rowShown_ = rowShown_ && !lineEnd;
        return;
    }
    sink_.showLine(line_, lineEnd, runs_);
    openRowLength_ = openRowLength;
    rowShown_ = !lineEnd;
}

}  // namespace tavolin
