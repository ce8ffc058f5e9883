#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>

namespace tavolin {

// Where the built-in modem connects for a dialed number.
struct DialTarget {
    QString host;  // a name or an address; an IPv6 address without its brackets
    quint16 port = 0;
    bool tls = false;

    // "host:port" as the remembered certificates are keyed.
    QString hostPort() const;
    friend bool operator==(const DialTarget&, const DialTarget&) = default;
};

// Reads "host:port", "[v6 address]:port" or "tls:" followed by either; a missing port means the
// usual one (23 for telnet, 992 for telnet over TLS). Nothing for text that names no host.
std::optional<DialTarget> parseAddress(QStringView text);

// One "[Phonebook]" entry: the number as written and what its value says, "address",
// "address,character", "address,character,Reconnect=1" or "address,character,Initialize=0", and
// the Worlds window's "Name=..." and "Open=1" (the fields after the address in any order; an
// empty one is passed over).
struct PhonebookEntry {
    QString number;
    QString address;
    // The stored character logged in once the server has greeted the call; empty for none.
    QString character;
    // Whether a call that the server ends is dialed again.
    bool reconnect = false;
    // Whether the session is made ready once the server has taken the character's log-in.
    bool initialize = true;
    // The world's name as the Worlds window shows it; empty for none.
    QString name;
    // Whether the world opens a window of its own and is dialed at start-up.
    bool open = false;

    // The value as the program writes it: "address", then ",character", ",Reconnect=1",
    // ",Initialize=0", ",Name=name" and ",Open=1" when set.
    QString value() const;
    friend bool operator==(const PhonebookEntry&, const PhonebookEntry&) = default;
};

// Reads the value of the phonebook entry for `number`. A field "Reconnect=..." (any letter
// case) sets the redialing, on for "1" only; "Initialize=..." the session's set-up after the
// log-in, off for "0" only; "Name=..." the world's name; "Open=..." the opening at start-up, on
// for "1" only; the first other field is the character.
PhonebookEntry readPhonebookEntry(const QString& number, QStringView value);

// The numbers the modem can dial by name: "[Phonebook]" entries such as "555-1234=host:port".
class Phonebook {
public:
    Phonebook() = default;
    explicit Phonebook(const QList<std::pair<QString, QString>>& entries);

    // The address stored for `dialed`, compared without blanks, "-", "(" and ")".
    std::optional<QString> lookUp(QStringView dialed) const;
    // The whole entry for `dialed`; nothing when there is none.
    std::optional<PhonebookEntry> find(QStringView dialed) const;
    // The entries that can be dialed, in file order (the first of each number).
    const QList<PhonebookEntry>& entries() const { return entries_; }

    // `number` without the characters a dialed number may carry for readability.
    static QString normalized(QStringView number);
    // The numbers of the entries that say "Open=1", in file order.
    QStringList numbersToOpen() const;

private:
    QList<PhonebookEntry> entries_;
    QHash<QString, qsizetype> byNumber_;
};

}  // namespace tavolin
