// The built-in modem's command set on anything typed: every finished command line is carried
// out, a call always goes to a host and a port, and no answer grows beyond its line.
#include <cstdint>

#include "fuzz_check.h"
#include "modem/hayes_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavolin;
    const QByteArrayView typed(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    HayesCommands commands(
        QStringLiteral("Tavolin 0.9.2"),
        Phonebook({{QStringLiteral("555-1234"), QStringLiteral("muck.example.org:8888")},
                   {QStringLiteral("(0)"), QStringLiteral("tls:[::1]:8889")}}));
    for (char c : typed) {
        const auto line = commands.take(c);
        if (!line) {
            continue;
        }
        check(line->size() <= HayesCommands::MaxCommandLength + 1);
        const HayesCommands::Outcome outcome = commands.execute(*line);
        // ATI or ATSn? at most once per character of the line.
        check(outcome.information.size() <= (line->size() + 1) * 32);
        if (outcome.then == HayesCommands::Outcome::Then::Dial) {
            check(!outcome.target.host.isEmpty() && outcome.target.port > 0);
        }
        check(commands.resultText(outcome.result, 9600).size() <= 16);
    }

    if (const auto target = parseAddress(QString::fromLatin1(typed))) {
        check(!target->host.isEmpty() && target->port > 0);
    }
    return 0;
}
