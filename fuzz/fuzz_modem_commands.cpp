// The built-in modem's command set on anything typed: every finished command line is carried
// out, a call always goes to a host and a port (a phonebook entry's own address), a refused dial
// says why, and no answer grows beyond its line and the phonebook listing. A phonebook value read
// from the same bytes reads back the same from the form the program writes.
#include <cstdint>

#include "fuzz_check.h"
#include "modem/hayes_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavolin;
    const QByteArrayView typed(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const Phonebook phonebook(
        {{QStringLiteral("555-1234"), QStringLiteral("muck.example.org:8888,Ann,Reconnect=1")},
         {QStringLiteral("(0)"), QStringLiteral("tls:[::1]:8889")}});
    HayesCommands commands(QStringLiteral("Tavolin 0.9.2"), phonebook);
    // The longest listing: both entries and a failure text.
    constexpr qsizetype ListingBytes = 160;
    for (char c : typed) {
        const auto line = commands.take(c);
        if (!line) {
            continue;
        }
        check(line->size() <= HayesCommands::MaxCommandLength + 1);
        const HayesCommands::Outcome outcome = commands.execute(*line);
        // ATI, ATI4, AT&V or ATSn? at most once per character of the line.
        check(outcome.information.size() <= (line->size() + 1) * (32 + ListingBytes));
        if (outcome.then == HayesCommands::Outcome::Then::Dial) {
            check(!outcome.target.host.isEmpty() && outcome.target.port > 0);
            check(!outcome.entry || parseAddress(outcome.entry->address) == outcome.target);
        }
        // Only a refused dial says why, and it is answered with ERROR.
        check(outcome.why.isEmpty() || (outcome.then == HayesCommands::Outcome::Then::Report &&
                                        outcome.result == HayesResult::Error));
        check(commands.resultText(outcome.result, 9600).size() <= 16);
    }

    if (const auto target = parseAddress(QString::fromLatin1(typed))) {
        check(!target->host.isEmpty() && target->port > 0);
    }

    const QString value = QString::fromUtf8(typed);
    const PhonebookEntry entry = readPhonebookEntry(QStringLiteral("1"), value);
    check(!entry.address.contains(u',') && !entry.character.contains(u','));
    check(readPhonebookEntry(QStringLiteral("1"), entry.value()) == entry);
    check(Phonebook({{QStringLiteral("1"), value}}).lookUp(u"1") == entry.address);
    return 0;
}
