#include "modem/hayes_commands.h"

#include <algorithm>
#include <utility>

namespace tavolin {

namespace {

// Maps ASCII letters and leaves other bytes alone, so the outcome does not depend on the locale as
// with toupper().
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The registers as a modem leaves the factory; all others start at 0.
constexpr std::pair<int, int> FactoryRegisters[] = {
    {HayesCommands::EscapeCharacter, '+'},
    {HayesCommands::CarriageReturn, 13},
    {HayesCommands::LineFeed, 10},
    {HayesCommands::Backspace, 8},
    {6, 2},  // wait for dial tone, seconds
    {HayesCommands::WaitForCarrier, 50},
    {8, 2},    // comma pause, seconds
    {9, 6},    // carrier detect time, tenths of a second
    {10, 14},  // carrier loss time, tenths of a second
    {11, 95},  // touch-tone duration, milliseconds
    {HayesCommands::GuardTime, 50},
};

// The CONNECT words by line speed; other speeds say only "CONNECT".
struct ConnectCode {
    int speed;
    int code;
};
// The code is what resultText() sends in numeric form: 2400 gives 10, or "CONNECT 2400" in words.
constexpr ConnectCode ConnectCodes[] = {{1200, 5}, {2400, 10}, {9600, 12}, {19200, 14}};

QByteArray resultWord(HayesResult result) {
    switch (result) {
        case HayesResult::Ok:
            return QByteArrayLiteral("OK");
        case HayesResult::Connect:
            return QByteArrayLiteral("CONNECT");
        case HayesResult::Ring:
            return QByteArrayLiteral("RING");
        case HayesResult::NoCarrier:
            return QByteArrayLiteral("NO CARRIER");
        case HayesResult::Error:
            return QByteArrayLiteral("ERROR");
        case HayesResult::NoDialtone:
            return QByteArrayLiteral("NO DIALTONE");
        case HayesResult::Busy:
            return QByteArrayLiteral("BUSY");
        case HayesResult::NoAnswer:
            return QByteArrayLiteral("NO ANSWER");
    }
    return {};
}

}  // namespace

HayesCommands::HayesCommands(QString identity, Phonebook phonebook)
    : identity_(std::move(identity)), phonebook_(std::move(phonebook)) {
    restoreFactorySettings();
}

void HayesCommands::restoreFactorySettings() {
    // Registers without a factory value must be cleared too, or a value set with "S" would survive
    // the reset.
    registers_.fill(0);
    for (const auto& [number, value] : FactoryRegisters) {
        registers_[static_cast<std::size_t>(number)] = value;
    }
    selectedRegister_ = 0;
    echo_ = true;
    quiet_ = false;
    verbose_ = true;
    resultSet_ = 4;
    telnet_ = true;
}

// Register values above 127 switch the escape off, which is why there may be no character at all.
// The limit also keeps the cast within a signed char.
std::optional<char> HayesCommands::escapeCharacter() const {
    const int value = reg(EscapeCharacter);
    if (value > 127) {
        return std::nullopt;
    }
    return static_cast<char>(value);
}

// A small state machine: it waits for "A", then for "T" or "/", then collects until the carriage
// return. The returned line lacks the "AT"; an empty one is still a command line, whereas nullopt
// means that no line is complete.
std::optional<QByteArray> HayesCommands::take(char c) {
    switch (reading_) {
        case Reading::Idle:
            if (c == 'A' || c == 'a') {
                reading_ = Reading::AfterA;
            }
            return std::nullopt;
        case Reading::AfterA:
            if (c == 'T' || c == 't') {
                reading_ = Reading::Command;
                line_.clear();
            } else if (c == '/') {
                reading_ = Reading::Idle;
                return lastLine_;
            } else if (c != 'A' && c != 'a') {
                reading_ = Reading::Idle;
            }
            return std::nullopt;
        case Reading::Command:
            break;
    }
    // Registers hold 0 to 255. A plain char may be signed, and bytes above 127 would then be
    // negative and match none of them.
    const auto byte = static_cast<unsigned char>(c);
    // Tested first, so a line can still be ended when the carriage return and backspace registers
    // hold the same value.
    if (byte == reg(CarriageReturn)) {
        reading_ = Reading::Idle;
        lastLine_ = line_;
        return line_;
    }
    if (byte == reg(Backspace)) {
        line_.chop(1);
    } else if (c != '\0' && byte != reg(LineFeed) && line_.size() <= MaxCommandLength) {
        // One character past the limit is kept, so that the line is known to be too long.
        line_ += c;
    }
    return std::nullopt;
}

// Runs the commands from left to right. Those before a faulty one stay in force: "ATE0J" switches
// the echo off and then reports an error. D, A, O and Z end the line, and what follows a Z is not
// looked at.
HayesCommands::Outcome HayesCommands::execute(QByteArrayView commandLine) {
    Outcome outcome;
    const auto error = [&outcome] {
        // Replaces just the result and the next step. Information and a hang-up collected from
        // earlier commands of the line are still returned.
        outcome.result = HayesResult::Error;
        outcome.then = Outcome::Then::Report;
        return outcome;
    };
    // Checked before anything runs, so no part of an overlong line takes effect.
    if (commandLine.size() > MaxCommandLength) {
        return error();
    }
    const QByteArrayView text = commandLine;
    qsizetype pos = 0;
    // Blanks between commands and their numbers are passed over.
    const auto skipBlanks = [&] {
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
    };
    // The number after a command, 0 when none is given; nothing when it is above `highest`.
    const auto number = [&](int highest) -> std::optional<int> {
        skipBlanks();
        int value = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            // Capped at 1000, above every limit passed in, so a long row of digits cannot overflow
            // and is still refused: 99999 goes 9, 99, 999, 1000, 1000.
            value = std::min(value * 10 + (text[pos] - '0'), 1000);
            ++pos;
        }
        if (value > highest) {
            return std::nullopt;
        }
        return value;
    };
    const auto setFlag = [&](bool& flag) {
        const auto value = number(1);
        // A number above 1 leaves the flag as it was. No number reads as 0, so "ATE" switches the
        // echo off.
        if (value) {
            flag = *value == 1;
        }
        return value.has_value();
    };
    // For commands that are checked but have no effect of their own: the number is read past and
    // held against its limit.
    const auto accept = [&](int highest) { return number(highest).has_value(); };
    const auto showRegister = [&](int index) {
        // Registers are shown with three digits, so 50 appears as "050".
        outcome.information += informationText(
            QByteArray::number(registers_[static_cast<std::size_t>(index)]).rightJustified(3, '0'));
    };

    for (skipBlanks(); pos < text.size(); skipBlanks()) {
        const char command = upper(text[pos++]);
        bool known = true;
        switch (command) {
            case 'D': {
                // D takes the whole rest of the line as its dial string, so no command can follow
                // it.
                const auto target =
                    dialTarget(QString::fromLatin1(text.sliced(pos)), outcome.entry, outcome.why);
                if (!target) {
                    // Kept beyond this command so that a later phonebook listing can show why
                    // dialing failed.
                    lastFailure_ = outcome.why;
                    return error();
                }
                outcome.then = Outcome::Then::Dial;
                outcome.target = *target;
                return outcome;
            }
            case 'A':
                // Nobody calls in: answering finds no carrier.
                outcome.result = HayesResult::NoCarrier;
                return outcome;
            case 'O':
                if (!accept(1)) {
                    return error();
                }
                outcome.then = Outcome::Then::GoOnLine;
                return outcome;
            case 'Z':
                if (!accept(1)) {
                    return error();
                }
                restoreFactorySettings();
                outcome.hangUp = true;
                return outcome;
            case 'H': {
                const auto hook = number(1);
                if (!hook) {
                    return error();
                }
                // Once asked for, the hang-up stays: "ATH0H1" still hangs up.
                outcome.hangUp = outcome.hangUp || *hook == 0;
                break;
            }
            case 'E':
                known = setFlag(echo_);
                break;
            case 'Q':
                known = setFlag(quiet_);
                break;
            case 'V':
                known = setFlag(verbose_);
                break;
            case 'X': {
                const auto set = number(4);
                known = set.has_value();
                // A number out of range leaves the result set unchanged, and the line ends in an
                // error below.
                resultSet_ = set.value_or(resultSet_);
                break;
            }
            case 'I': {
                const auto page = number(7);
                known = page.has_value();
                // An empty optional is not equal to 4, so a bad number goes past both branches and
                // is reported as an error.
                if (page == 4) {
                    outcome.information += phonebookListing();
                } else if (known) {
                    outcome.information += informationText(identity_.toLatin1());
                }
                break;
            }
            case 'B':
                known = accept(1);
                break;
            case 'L':
            case 'M':
                // Speaker volume and use: there is no speaker.
                known = accept(3);
                break;
            case 'P':
            case 'T':
                break;
            case 'S': {
                // The limit of 255 keeps the index that is used for `registers_` further on within
                // range.
                const auto index = number(255);
                if (!index) {
                    return error();
                }
                // The choice outlasts the line, so "ATS7" followed later by "AT?" shows register
                // 7. In "ATS7=30" the S selects 7 and the next pass of the loop stores 30.
                selectedRegister_ = *index;
                skipBlanks();
                if (pos < text.size() && (text[pos] == '=' || text[pos] == '?')) {
                    continue;  // the '=' or '?' acts on the register just named
                }
                break;
            }
            case '=': {
                // No number counts as 0, so "ATS7=" clears the register. The limit keeps register
                // values within one byte, as take() and lineEnd() expect.
                const auto value = number(255);
                known = value.has_value();
                if (known) {
                    registers_[static_cast<std::size_t>(selectedRegister_)] = *value;
                }
                break;
            }
            case '?':
                showRegister(selectedRegister_);
                break;
            case '&': {
                // A "&" at the end of the line yields a zero character, which falls to the default
                // branch and is an error. Blanks are not passed over before the letter.
                const char extended = pos < text.size() ? upper(text[pos++]) : '\0';
                switch (extended) {
                    case 'F':
                        known = accept(0);
                        if (known) {
                            // Unlike Z, this neither hangs up nor ends the line: in "AT&FE0" the
                            // echo is switched off after the reset.
                            restoreFactorySettings();
                        }
                        break;
                    case 'C':
                    case 'S':
                    case 'W':
                    case 'Y':
                        known = accept(1);
                        break;
                    case 'D':
                        known = accept(3);
                        break;
                    case 'K':
                        known = accept(6);
                        break;
                    case 'V':
                        known = accept(0);
                        if (known) {
                            outcome.information += phonebookListing();
                        }
                        break;
                    default:
                        known = false;
                }
                break;
            }
            case 'N':
                // NET0 and NET1 switch the telnet protocol off and on for the next call.
                known =
                    pos + 1 < text.size() && upper(text[pos]) == 'E' && upper(text[pos + 1]) == 'T';
                // `pos` stands behind the N, so the two letters "ET" are stepped over before the
                // flag's number is read.
                if (known) {
                    pos += 2;
                    known = setFlag(telnet_);
                }
                break;
            default:
                known = false;
        }
        if (!known) {
            return error();
        }
    }
    return outcome;
}

std::optional<DialTarget> HayesCommands::dialTarget(QStringView dialString,
                                                    std::optional<PhonebookEntry>& entry,
                                                    QString& why) {
    // Tone or pulse dialing is chosen right after the D ("ATDT"), unless an address such as
    // "tls:..." begins there; after a blank it is the first letter of a host name.
    if (!dialString.startsWith(u"tls:", Qt::CaseInsensitive) &&
        (dialString.startsWith(u'T', Qt::CaseInsensitive) ||
         dialString.startsWith(u'P', Qt::CaseInsensitive))) {
        dialString = dialString.sliced(1);
    }
    const QString redial = lastDial_;
    if (dialString.trimmed().compare(u"L", Qt::CaseInsensitive) == 0) {
        if (redial.isEmpty()) {
            why = QStringLiteral("no number dialed yet");
            return std::nullopt;
        }
        dialString = redial;
    }
    // The dial string is what ATDL repeats, even when it fails: the player may mend the
    // phonebook or the network, not retype the number.
    lastDial_ = dialString.toString();
    if (const auto found = phonebook_.find(dialString)) {
        const auto target = parseAddress(found->address);
        if (!target) {
            why = QStringLiteral("the phonebook entry holds no address");
            return std::nullopt;
        }
        entry = found;
        return target;
    }
    const QString number = Phonebook::normalized(dialString);
    if (std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        why = QStringLiteral("unknown number: it is not in the phonebook");
        return std::nullopt;
    }
    const auto target = parseAddress(dialString.trimmed());
    if (!target) {
        why = QStringLiteral("not an address");
    }
    return target;
}

QByteArray HayesCommands::phonebookListing() const {
    QList<QByteArray> lines;
    for (const PhonebookEntry& entry : phonebook_.entries()) {
        lines << (entry.number + u'=' + entry.value()).toUtf8();
    }
    // The failure line is added afterwards in either case, so even an empty phonebook shows why
    // the last dial failed.
    if (lines.isEmpty()) {
        lines << QByteArrayLiteral("No phonebook entries");
    }
    lines << "Last failure: " +
                 (lastFailure_.isEmpty() ? QByteArrayLiteral("none") : lastFailure_.toUtf8());
    return informationText(lines.join(lineEnd()));
}

// Built from the registers at each call, so a changed carriage return or line feed applies to the
// next text sent.
QByteArray HayesCommands::lineEnd() const {
    QByteArray end;
    end += static_cast<char>(reg(CarriageReturn));
    end += static_cast<char>(reg(LineFeed));
    return end;
}

QByteArray HayesCommands::informationText(const QByteArray& text) const {
    // The leading line end belongs to the worded form; numeric mode leaves it out, in line with
    // resultText().
    if (verbose_) {
        return lineEnd() + text + lineEnd();
    }
    return text + lineEnd();
}

QByteArray HayesCommands::resultText(HayesResult result, int speed) const {
    // Quiet mode silences results alone; informationText() does not look at it, so "ATI" still
    // answers.
    if (quiet_) {
        return {};
    }
    // The basic set knows neither line speeds nor the outcomes that need call progress.
    if (resultSet_ == 0 && (result == HayesResult::NoAnswer || result == HayesResult::Busy ||
                            result == HayesResult::NoDialtone)) {
        // Changed before code and word are derived, so both forms agree on NO CARRIER.
        result = HayesResult::NoCarrier;
    }
    int code = static_cast<int>(result);
    QByteArray word = resultWord(result);
    // A speed missing from the table keeps the plain word and the code of the enum value: 2400
    // gives "CONNECT 2400", 300 just "CONNECT". With result set 0 the speed is left out
    // altogether.
    if (result == HayesResult::Connect && resultSet_ > 0) {
        for (const ConnectCode& connect : ConnectCodes) {
            if (connect.speed == speed) {
                code = connect.code;
                word += ' ' + QByteArray::number(speed);
            }
        }
    }
    if (verbose_) {
        return lineEnd() + word + lineEnd();
    }
    // The numeric form ends in the carriage return alone, without a line feed, so 2400 is answered
    // with "10" and that one character.
    return QByteArray::number(code) + static_cast<char>(reg(CarriageReturn));
}

}  // namespace tavolin
