#pragma once

#include <QHash>
#include <QList>
#include <QString>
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

// The numbers the modem can dial by name: "[Phonebook]" entries such as "555-1234=host:port".
class Phonebook {
public:
    Phonebook() = default;
    explicit Phonebook(const QList<std::pair<QString, QString>>& entries);

    // The address stored for `dialed`, compared without blanks, "-", "(" and ")".
    std::optional<QString> lookUp(QStringView dialed) const;

    // `number` without the characters a dialed number may carry for readability.
    static QString normalized(QStringView number);

private:
    QHash<QString, QString> addresses_;
};

}  // namespace tavolin
