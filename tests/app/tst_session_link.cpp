/*
 * Checks how a session link becomes the dial target the modem takes, and which links are refused
 * with which words. Both halves are table driven: a data slot names the columns and fills the
 * rows, and the slot of the same name fetches them by column name, once per row. An accepted link
 * goes through two readers in turn, first the link reader and then the modem's own address parser,
 * so the target text and what would be dialed are both checked. The last test asks only whether a
 * text counts as a link at all.
 */
#include <QTest>

#include "app/session_link.h"
#include "modem/dial_address.h"

using tavolin::readSessionLink;

class TestSessionLink : public QObject {
    Q_OBJECT

private slots:
    void readsLinks_data();
    void readsLinks();
    void refusesLinks_data();
    void refusesLinks();
    void otherTextIsNoLink();
};

void TestSessionLink::readsLinks_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("dialTarget");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");

    // The values are streamed in the order of the columns above and with exactly their types, as
    // Qt Test matches them by position. A new column needs its value in the same place here.
    const auto row = [](const char* name, const char* link, const char* target, const char* host,
                        int port, bool tls) {
        QTest::newRow(name) << QString::fromLatin1(link) << QString::fromLatin1(target)
                            << QString::fromLatin1(host) << port << tls;
    };
    row("telnet with port", "telnet://muck.example.org:8888", "muck.example.org:8888",
        "muck.example.org", 8888, false);
    // Without a port the target still carries one: 23 here, and 992 for telnets below.
    row("telnet's usual port", "telnet://muck.example.org", "muck.example.org:23",
        "muck.example.org", 23, false);
    row("trailing slash", "telnet://muck.example.org:8888/", "muck.example.org:8888",
        "muck.example.org", 8888, false);
    // TLS shows in the target as the mark "tls:" before the host; the parsed host comes back
    // without it.
    row("tls", "tls://muck.example.org:8889", "tls:muck.example.org:8889", "muck.example.org", 8889,
        true);
    row("telnets' usual port", "telnets://muck.example.org/", "tls:muck.example.org:992",
        "muck.example.org", 992, true);
    // The scheme is matched in any case, while the host keeps the capitals it was written with.
    row("scheme in capitals", "TELNET://Muck.Example.org:7", "Muck.Example.org:7",
        "Muck.Example.org", 7, false);
    row("address", "telnet://127.0.0.1:4201", "127.0.0.1:4201", "127.0.0.1", 4201, false);
    // The target keeps the brackets, which part the address's colons from the port's; the parsed
    // host drops them.
    row("IPv6", "telnets://[::1]:4201", "tls:[::1]:4201", "::1", 4201, true);
    row("IPv6 usual port", "telnet://[2001:db8::7]", "[2001:db8::7]:23", "2001:db8::7", 23, false);
    // Five digits are taken even when some are leading zeros, and the target holds the plain
    // number: "00080" becomes 80.
    row("leading zeros", "telnet://h:00080", "h:80", "h", 80, false);
    // In "tls:tls:7" the first "tls:" is the mark and the second "tls" is the host, so only one
    // mark may be stripped.
    row("TLS host named like the mark", "tls://tls:7", "tls:tls:7", "tls", 7, true);
    row("highest port", "telnet://h:65535", "h:65535", "h", 65535, false);
    // The limit itself is still accepted; the table of refusals has a host one character longer.
    // The temporary strings below live until the call to row ends, by which time it has copied
    // them.
    const std::string longest(tavolin::MaxLinkHostLength, 'a');
    row("longest host", ("telnet://" + longest).c_str(), (longest + ":23").c_str(), longest.c_str(),
        23, false);
}

void TestSessionLink::readsLinks() {
    QFETCH(QString, link);
    QFETCH(QString, dialTarget);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);

    // A link that reads well must also be recognized as one, so the two functions have to agree on
    // the schemes.
    QVERIFY(tavolin::isSessionLink(link));
    const tavolin::LinkReading reading = readSessionLink(link);
    QCOMPARE(reading.problem, QString());
    QCOMPARE(reading.dialTarget, dialTarget);
    // The built-in modem dials the target to exactly the link's host and port.
    const auto target = tavolin::parseAddress(reading.dialTarget);
    // A failed check leaves the test here, so the target is not dereferenced below when the parser
    // gave nothing.
    QVERIFY(target);
    QCOMPARE(target->host, host);
    QCOMPARE(target->port, port);
    QCOMPARE(target->tls, tls);
}

void TestSessionLink::refusesLinks_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("problem");

    // The link comes as a QString, not as a C string, because the row with a NUL would be cut
    // short at it.
    const auto row = [](const char* name, const QString& link, const char* problem) {
        QTest::newRow(name) << link << QString::fromLatin1(problem);
    };
    const auto text = [](const char* link) { return QString::fromLatin1(link); };
    row("no slashes", text("telnet:muck.example.org:23"), "no \"//\" before the host");
    // The target would be "TLS:23", which reads as the TLS mark followed by a host "23". The
    // capitals show that the mark is recognized in any case.
    row("plain host named like the TLS mark", text("telnet://TLS"),
        "a host named \"tls\" cannot be dialed without TLS: use its address");
    row("user", text("telnet://ann@muck.example.org"), "a user name is not taken");
    // What follows the first colon is not mistaken for a port: the user name is what gets
    // reported.
    row("user and password", text("telnet://ann:pw@muck.example.org:23"),
        "a user name is not taken");
    row("path", text("telnet://muck.example.org:23/room"), "a path is not taken");
    // One slash after the host is accepted, so it is the second one that makes this a path.
    row("two slashes", text("telnet://muck.example.org//"), "a path is not taken");
    row("query", text("telnet://muck.example.org:23?x=1"), "a query is not taken");
    // The slash alone is no path, so the reason given is the query after it.
    row("query after slash", text("telnet://muck.example.org/?x"), "a query is not taken");
    row("fragment", text("tls://muck.example.org#top"), "a fragment is not taken");
    row("no host", text("telnet://"), "no host");
    row("port only", text("telnet://:23"), "no host");
    row("empty port", text("telnet://h:"), "the port is not a number from 1 to 65535");
    row("port zero", text("telnet://h:0"), "the port is not a number from 1 to 65535");
    row("port too big", text("telnet://h:65536"), "the port is not a number from 1 to 65535");
    // The value would be 23, but six digits are one too many, whatever they add up to.
    row("six digits", text("telnet://h:000023"), "the port is not a number from 1 to 65535");
    row("signed port", text("telnet://h:+23"), "the port is not a number from 1 to 65535");
    row("named port", text("telnet://h:telnet"), "the port is not a number from 1 to 65535");
    // The second colon does not start anything new: "23:24" as a whole is not a number.
    row("two colons", text("telnet://h:23:24"), "the port is not a number from 1 to 65535");
    // Escapes are not decoded: "%2e" does not become a dot, and the percent sign is refused as a
    // character of the host.
    row("escape", text("telnet://muck%2eexample.org"),
        "a host name of letters, digits, \".\", \"-\" and \"_\" only");
    row("blank", text("telnet://muck example.org"),
        "a host name of letters, digits, \".\", \"-\" and \"_\" only");
    row("non-ASCII host", QStringLiteral("telnet://m\u00fcck.example.org"),
        "a host name of letters, digits, \".\", \"-\" and \"_\" only");
    // A newline is no host character either, yet the reason is the control character, so that
    // check has to win over the one for host names.
    row("newline", text("telnet://h\n:23"), "control character");
    row("terminal escape", text("telnet://h\x1b[2J"), "control character");
    row("delete", text("telnet://h\x7f"), "control character");
    row("nul", QString(QStringLiteral("telnet://h") + QChar(0)), "control character");
    row("too long", QStringLiteral("telnet://") + QString(tavolin::MaxLinkHostLength + 1, u'a'),
        "host name too long");
    row("unclosed bracket", text("telnet://[::1:23"), "no \"]\" after the IPv6 address");
    // Brackets are for IPv6 addresses only; a name that would do without them is refused inside
    // them.
    row("name in brackets", text("telnet://[localhost]:23"), "not an IPv6 address in brackets");
    row("empty brackets", text("telnet://[]:23"), "not an IPv6 address in brackets");
    row("text after brackets", text("telnet://[::1]x"), "text after the IPv6 address");
    // This is the target form that the "tls" row above yields. It starts with a link's scheme, but
    // a link needs the "//" as well.
    row("modem's TLS address", text("tls:muck.example.org:8889"), "no \"//\" before the host");
    // The reader refuses a foreign scheme by itself and does not count on isSessionLink having
    // been asked first.
    row("other scheme", text("ssh://h"), "not a telnet, tls or telnets link");
}

void TestSessionLink::refusesLinks() {
    QFETCH(QString, link);
    QFETCH(QString, problem);

    const tavolin::LinkReading reading = readSessionLink(link);
    // A refused link leaves the target empty, so no half-read address is left to dial.
    QCOMPARE(reading.dialTarget, QString());
    QCOMPARE(reading.problem, problem);
}

void TestSessionLink::otherTextIsNoLink() {
    // "telnetx" begins with a known scheme, so the scheme has to match as a whole and not as a
    // prefix. Plain addresses, file names and the empty text are no links either.
    for (const char* text : {"muck.example.org:23", "TAVOLIN.INI", "telnetx://h", "http://h", ""}) {
        QVERIFY2(!tavolin::isSessionLink(QString::fromLatin1(text)), text);
    }
}

QTEST_GUILESS_MAIN(TestSessionLink)
#include "tst_session_link.moc"
