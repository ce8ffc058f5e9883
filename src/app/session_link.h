#pragma once

#include <QString>
#include <QStringView>

namespace tavolin {

// What a "telnet://host:port" link (or "tls://", "telnets://") asks for: the number the built-in
// modem dials for it, or why the link is refused.
struct LinkReading {
    // "host:port", "[v6 address]:port", or either after "tls:"; empty when the link is refused.
    QString dialTarget;
    // Why the link is refused, in a few words; empty when it was read.
    QString problem;
};

// The longest host name a link may carry, as the name system allows.
inline constexpr qsizetype MaxLinkHostLength = 253;

// Whether `argument` is written as one of the links the program opens (its scheme and a colon),
// so that it is read as a link, and refused as one, rather than as a stray operand.
bool isSessionLink(QStringView argument);

// Reads `link` strictly: a scheme "telnet", "tls" or "telnets" (any letter case), "//", a host
// (a name of letters, digits, ".", "-" and "_", or an IPv6 address in brackets), an optional
// ":port" (23 for telnet and 992 for TLS when left out), and nothing after but an optional "/".
// A user name, a path, a query, a fragment, an escape or a control character is refused.
LinkReading readSessionLink(QStringView link);

}  // namespace tavolin
