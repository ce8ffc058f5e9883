#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <optional>

#include "modem/dial_address.h"

namespace tavolin {

// The result codes, by their numbers.
enum class HayesResult {
    Ok = 0,
    Connect = 1,
    Ring = 2,
    NoCarrier = 3,
    Error = 4,
    NoDialtone = 6,
    Busy = 7,
    NoAnswer = 8,
};

// The command side of a Hayes modem: gathering command lines from typed characters, carrying
// out their commands on the registers and settings, and wording the results. It knows nothing
// of connections; what a command line asks of the line is handed back for the modem to do.
class HayesCommands {
public:
    // Longer command lines are answered with ERROR.
    static constexpr qsizetype MaxCommandLength = 255;

    // Register numbers the modem reads.
    enum Register {
        EscapeCharacter = 2,
        CarriageReturn = 3,
        LineFeed = 4,
        Backspace = 5,
        WaitForCarrier = 7,  // seconds
        GuardTime = 12,      // fiftieths of a second
    };

    struct Outcome {
        enum class Then {
            Report,    // show `result`
            Dial,      // dial `target`; the dial brings its own result
            GoOnLine,  // back to the open connection, if there is one
        };
        // Information lines (ATI, ATSn?) already worded, shown before the result.
        QByteArray information;
        HayesResult result = HayesResult::Ok;
        // Hang up before anything else (ATH, ATZ).
        bool hangUp = false;
        Then then = Then::Report;
        DialTarget target;
        // The phonebook entry dialed, when the number was one.
        std::optional<PhonebookEntry> entry;
        // Why a dial was answered with ERROR, in the player's words.
        QString why;
    };

    // `identity` is what ATI answers; `phonebook` the numbers ATD can dial.
    explicit HayesCommands(QString identity = {}, Phonebook phonebook = {});
    // The numbers the next dials look up; the settings and the last dial string stay.
    void setPhonebook(Phonebook phonebook) { phonebook_ = std::move(phonebook); }

    // Takes one character typed while the modem is in command mode; returns the text of a
    // command line after its "AT" once the line is complete ("A/" repeats the last one).
    std::optional<QByteArray> take(char c);

    // Carries out one command line (the text after "AT").
    Outcome execute(QByteArrayView commandLine);

    // The result as the settings word it: verbose or numeric, or nothing while quiet.
    // `speed` is the line speed a CONNECT reports.
    QByteArray resultText(HayesResult result, int speed) const;

    // The factory settings (AT&F; ATZ also hangs up).
    void restoreFactorySettings();

    // Why the last call did not come about, as ATI4 and AT&V list it; empty for none.
    void setLastFailure(const QString& why) { lastFailure_ = why; }

    bool echo() const { return echo_; }
    bool telnet() const { return telnet_; }
    int reg(int number) const { return registers_[static_cast<std::size_t>(number)]; }
    // Quiet time around an escape sequence, in milliseconds.
    int guardMilliseconds() const { return reg(GuardTime) * 20; }
    // The escape character, or nothing when escaping is switched off (S2 above 127).
    std::optional<char> escapeCharacter() const;

private:
    enum class Reading { Idle, AfterA, Command };

    // The line end as S3 and S4 make it.
    QByteArray lineEnd() const;
    QByteArray informationText(const QByteArray& text) const;
    // Where `dialString` dials, with its phonebook entry; nothing, with `why` set, when it
    // names no place. "L" alone dials the last dial string again.
    std::optional<DialTarget> dialTarget(QStringView dialString,
                                         std::optional<PhonebookEntry>& entry, QString& why);
    // The phonebook entries and the last failure, one line each.
    QByteArray phonebookListing() const;

    QString identity_;
    Phonebook phonebook_;
    std::array<int, 256> registers_{};
    int selectedRegister_ = 0;
    bool echo_ = true;
    bool quiet_ = false;
    bool verbose_ = true;
    int resultSet_ = 4;  // X0..X4
    bool telnet_ = true;

    Reading reading_ = Reading::Idle;
    QByteArray line_;
    QByteArray lastLine_;
    QString lastDial_;  // the dial string of the last dial, for ATDL
    QString lastFailure_;
};

}  // namespace tavolin
