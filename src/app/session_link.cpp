/*
 * Turns a telnet, tls or telnets link into the text the built-in modem dials, or into a short
 * reason for refusing it. One scheme table decides both what counts as a link and whether the call
 * uses TLS. Reading works on views into the caller's text, from the scheme through the host to the
 * port, and the first fault found returns at once. Nothing is unescaped or repaired, so an escape
 * such as "%41" in a host fails as a character no host may have.
 */
#include "app/session_link.h"

#include <algorithm>
#include <array>

namespace tavolin {

namespace {

constexpr quint16 TelnetPort = 23;
constexpr quint16 TelnetOverTlsPort = 992;

struct Scheme {
    QStringView name;
    bool tls;
};

constexpr std::array<Scheme, 3> Schemes{{
    {u"telnet", false},
    {u"tls", true},
    {u"telnets", true},
}};

// The scheme `link` starts with, including its colon; nothing for another one.
const Scheme* schemeOf(QStringView link) {
    // The whole text before the first colon must match a name, so "telnetx:" matches nothing.
    // "telnet:host" does match: it counts as a link here and is refused later for its missing
    // "//".
    const qsizetype colon = link.indexOf(u':');
    if (colon < 0) {
        return nullptr;
    }
    const QStringView name = link.first(colon);
    for (const Scheme& scheme : Schemes) {
        if (name.compare(scheme.name, Qt::CaseInsensitive) == 0) {
            return &scheme;
        }
    }
    return nullptr;
}

bool isHostCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u'_';
}

bool isIpv6Character(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') ||
           c == u':' || c == u'.';
}

bool isControlCharacter(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

LinkReading refused(const char* problem) {
    LinkReading reading;
    // The dial target stays empty, which is how hearMessage() in the link server knows a refusal.
    reading.problem = QString::fromLatin1(problem);
    return reading;
}

}  // namespace

bool isSessionLink(QStringView argument) {
    return schemeOf(argument) != nullptr;
}

LinkReading readSessionLink(QStringView link) {
    const Scheme* scheme = schemeOf(link);
    if (!scheme) {
        return refused("not a telnet, tls or telnets link");
    }
    // Looked for in the whole link before it is split, so a tab or line break gets this reason
    // wherever it stands.
    if (std::any_of(link.begin(), link.end(), isControlCharacter)) {
        return refused("control character");
    }
    QStringView rest = link.sliced(scheme->name.size() + 1);
    if (!rest.startsWith(u"//")) {
        return refused("no \"//\" before the host");
    }
    rest = rest.sliced(2);
    // The authority ends at the first "/", "?" or "#"; only an empty path or "/" may follow.
    const qsizetype authorityEnd =
        std::find_if(rest.begin(), rest.end(),
                     [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; }) -
        rest.begin();
    const QStringView authority = rest.first(authorityEnd);
    const QStringView after = rest.sliced(authorityEnd);
    if (authority.contains(u'@')) {
        return refused("a user name is not taken");
    }
    if (after.contains(u'?')) {
        return refused("a query is not taken");
    }
    if (after.contains(u'#')) {
        return refused("a fragment is not taken");
    }
    if (!after.isEmpty() && after != u"/") {
        return refused("a path is not taken");
    }

    QStringView host;
    QStringView portText;
    bool hasPort = false;
    bool bracketed = false;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0) {
            return refused("no \"]\" after the IPv6 address");
        }
        // For "[::1]:992" the closing bracket is at 4, so the host is the 3 characters "::1" and
        // the tail is ":992".
        host = authority.sliced(1, close - 1);
        bracketed = true;
        const QStringView tail = authority.sliced(close + 1);
        if (!tail.isEmpty()) {
            if (!tail.startsWith(u':')) {
                return refused("text after the IPv6 address");
            }
            hasPort = true;
            portText = tail.sliced(1);
        }
        if (!host.contains(u':') || !std::all_of(host.begin(), host.end(), isIpv6Character)) {
            return refused("not an IPv6 address in brackets");
        }
    } else {
        // An IPv6 address without brackets is cut at its first colon and fails: "::1" leaves no
        // host, and "fe80::1" leaves ":1" as the port.
        const qsizetype colon = authority.indexOf(u':');
        host = colon < 0 ? authority : authority.first(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = authority.sliced(colon + 1);
        }
        if (!std::all_of(host.begin(), host.end(), isHostCharacter)) {
            return refused("a host name of letters, digits, \".\", \"-\" and \"_\" only");
        }
    }
    if (host.isEmpty()) {
        return refused("no host");
    }
    if (host.size() > MaxLinkHostLength) {
        return refused("host name too long");
    }
    // The modem reads "tls:" at the start of what it dials as the mark of a TLS call.
    if (!scheme->tls && host.compare(u"tls", Qt::CaseInsensitive) == 0) {
        return refused("a host named \"tls\" cannot be dialed without TLS: use its address");
    }

    quint16 port = scheme->tls ? TelnetOverTlsPort : TelnetPort;
    // A colon with nothing after it is refused, not given the default port. 0 stands for every
    // unusable text, since 0 is itself out of range: "00023" gives 23, "000023" gives 0.
    if (hasPort) {
        const bool digitsOnly = std::all_of(portText.begin(), portText.end(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
        // Five digits at most: leading zeros aside, no port needs more.
        const int number = digitsOnly && !portText.isEmpty() && portText.size() <= 5
                               ? portText.toString().toInt()
                               : 0;
        if (number < 1 || number > 65535) {
            return refused("the port is not a number from 1 to 65535");
        }
        port = static_cast<quint16>(number);
    }

    QString target = scheme->tls ? QStringLiteral("tls:") : QString();
    target += bracketed ? u'[' + host.toString() + u']' : host.toString();
    target += u':' + QString::number(port);
    LinkReading reading;
    reading.dialTarget = target;
    return reading;
}

}  // namespace tavolin
