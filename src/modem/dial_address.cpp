#include "modem/dial_address.h"

#include <algorithm>

namespace tavolin {

namespace {

constexpr quint16 TelnetPort = 23;
constexpr quint16 TelnetOverTlsPort = 992;

bool isHostCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u'_';
}

bool isIpv6Character(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') ||
           c == u':' || c == u'.';
}

std::optional<quint16> parsePort(QStringView text) {
    // Five digits reach 99999 at most, so the sum below cannot overflow an int; the range check
    // then drops what is above 65535.
    if (text.isEmpty() || text.size() > 5) {
        return std::nullopt;
    }
    int port = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        port = port * 10 + (c.unicode() - u'0');
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(port);
}

}  // namespace

QString DialTarget::hostPort() const {
    // An IPv6 address gets its brackets back to keep its colons apart from the port: "::1" and 23
    // give "[::1]:23". Lower case makes one key of all spellings of a host.
    const QString name = host.contains(u':') ? u'[' + host + u']' : host;
    return name.toLower() + u':' + QString::number(port);
}

std::optional<DialTarget> parseAddress(QStringView text) {
    DialTarget target;
    if (text.startsWith(u"tls:", Qt::CaseInsensitive)) {
        target.tls = true;
        text = text.sliced(4);
    }
    QStringView host = text;
    QStringView rest;  // ":port", or empty for the usual port
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        host = text.sliced(1, close - 1);
        rest = text.sliced(close + 1);
        if (!std::all_of(host.begin(), host.end(), isIpv6Character)) {
            return std::nullopt;
        }
    } else {
        // The first colon ends the host, so an IPv6 address needs brackets: "fe80::1" would leave
        // ":1" as its port, which parsePort() refuses.
        const qsizetype colon = text.indexOf(u':');
        if (colon >= 0) {
            host = text.first(colon);
            rest = text.sliced(colon);
        }
        if (!std::all_of(host.begin(), host.end(), isHostCharacter)) {
            return std::nullopt;
        }
    }
    // Refuses "[]", ":23" and anything but a port after the bracket, as in "[::1]x".
    if (host.isEmpty() || (!rest.isEmpty() && !rest.startsWith(u':'))) {
        return std::nullopt;
    }
    const QStringView port = rest.isEmpty() ? rest : rest.sliced(1);
    // "host:" is an error, while "host" alone gets the usual port; `port` is empty in both cases,
    // so `rest` has to tell them apart.
    if (!rest.isEmpty() && port.isEmpty()) {
        return std::nullopt;
    }
    if (port.isEmpty()) {
        target.port = target.tls ? TelnetOverTlsPort : TelnetPort;
    } else if (const auto number = parsePort(port)) {
        target.port = *number;
    } else {
        return std::nullopt;
    }
    target.host = host.toString();
    return target;
}

QString PhonebookEntry::value() const {
    QString text = address;
    if (!character.isEmpty()) {
        text += u',' + character;
    }
    if (reconnect) {
        text += QStringLiteral(",Reconnect=1");
    }
    if (!initialize) {
        text += QStringLiteral(",Initialize=0");
    }
    if (!name.isEmpty()) {
        text += QStringLiteral(",Name=") + name;
    }
    if (open) {
        text += QStringLiteral(",Open=1");
    }
    return text;
}

PhonebookEntry readPhonebookEntry(const QString& number, QStringView value) {
    PhonebookEntry entry;
    entry.number = number;
    const QList<QStringView> fields = value.split(u',');
    entry.address = fields.first().trimmed().toString();
    for (QStringView field : fields.sliced(1)) {
        field = field.trimmed();
        const qsizetype equals = field.indexOf(u'=');
        const QStringView key = equals >= 0 ? field.first(equals).trimmed() : QStringView();
        const QStringView setting =
            equals >= 0 ? field.sliced(equals + 1).trimmed() : QStringView();
        if (key.compare(u"reconnect", Qt::CaseInsensitive) == 0) {
            entry.reconnect = setting == u"1";
        } else if (key.compare(u"initialize", Qt::CaseInsensitive) == 0) {
            entry.initialize = setting != u"0";
        } else if (key.compare(u"name", Qt::CaseInsensitive) == 0) {
            entry.name = setting.toString();
        } else if (key.compare(u"open", Qt::CaseInsensitive) == 0) {
            entry.open = setting == u"1";
        } else if (entry.character.isEmpty()) {
            entry.character = field.toString();
        }
    }
    return entry;
}

Phonebook::Phonebook(const QList<std::pair<QString, QString>>& entries) {
    for (const auto& [number, value] : entries) {
        const QString key = normalized(number);
        // The first entry for a number wins, as it is the one a reader of the file sees first.
        if (!key.isEmpty() && !byNumber_.contains(key)) {
            // The index is the size before the append below, so these two lines must keep their
            // order. Entries are not removed later, which keeps the indexes valid.
            byNumber_.insert(key, entries_.size());
            entries_.append(readPhonebookEntry(number, value));
        }
    }
}

std::optional<PhonebookEntry> Phonebook::find(QStringView dialed) const {
    const auto found = byNumber_.constFind(normalized(dialed));
    if (found == byNumber_.constEnd()) {
        return std::nullopt;
    }
    return entries_.at(*found);
}

std::optional<QString> Phonebook::lookUp(QStringView dialed) const {
    if (auto entry = find(dialed)) {
        return entry->address;
    }
    return std::nullopt;
}

QStringList Phonebook::numbersToOpen() const {
    QStringList numbers;
    for (const PhonebookEntry& entry : entries_) {
        if (entry.open) {
            numbers << entry.number;
        }
    }
    return numbers;
}

QString Phonebook::normalized(QStringView number) {
    QString result;
    result.reserve(number.size());
    for (QChar c : number) {
        if (c != u' ' && c != u'\t' && c != u'-' && c != u'(' && c != u')') {
            result += c;
        }
    }
    return result;
}

}  // namespace tavolin
