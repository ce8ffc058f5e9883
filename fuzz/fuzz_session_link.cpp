// Reads any text as a link, and checks that a link read gives a dial target the built-in modem
// takes, to exactly the link's host and port, and that a refused one says why.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "app/session_link.h"
#include "fuzz_check.h"
#include "modem/dial_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString link =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const tavolin::LinkReading reading = tavolin::readSessionLink(link);
    check(reading.dialTarget.isEmpty() != reading.problem.isEmpty());
    if (reading.dialTarget.isEmpty()) {
        return 0;
    }
    check(tavolin::isSessionLink(link));
    const auto target = tavolin::parseAddress(reading.dialTarget);
    check(target.has_value());

    // The link's own parts, found without the reader: its scheme, and what stands between "//"
    // and the optional "/" at the end.
    const qsizetype colon = link.indexOf(u':');
    const QString scheme = link.first(colon).toLower();
    check(target->tls == (scheme != u"telnet"));
    QString authority = link.sliced(colon + 3);
    if (authority.endsWith(u'/')) {
        authority.chop(1);
    }
    check(!authority.contains(u'/') && !authority.contains(u'@') && !authority.contains(u'?') &&
          !authority.contains(u'#'));
    const QString host = target->host.contains(u':') ? u'[' + target->host + u']' : target->host;
    check(target->host.size() <= tavolin::MaxLinkHostLength);
    check(authority.startsWith(host));
    const QString port = authority.sliced(host.size());
    if (port.isEmpty()) {
        check(target->port == (target->tls ? 992 : 23));
    } else {
        check(port.startsWith(u':') && port.sliced(1).toInt() == target->port);
    }
    for (QChar c : reading.dialTarget) {
        check(c.unicode() > 0x20 && c.unicode() < 0x7f);
    }
    // The scheme's letter case changes nothing.
    const QString otherCase = scheme + link.sliced(colon);
    check(tavolin::readSessionLink(otherCase).dialTarget == reading.dialTarget);
    return 0;
}
