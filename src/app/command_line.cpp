/*
 * Turns the program's arguments into one answer: either an exit status, once help, the version or
 * an error has been printed, or a link with its dial target, or neither when no argument calls for
 * one. Arguments are taken left to right and the first that ends the run wins, so "--version
 * --bad" prints the version while "--bad --version" exits with 2. Answers go to standard output,
 * complaints to standard error.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/session_link.h"
#include "version.h"

namespace tavolin {
namespace {

constexpr int UsageError = 2;

constexpr std::string_view HelpText =
    "Usage: tavolin [OPTION]\n"
    "  or:  tavolin LINK\n"
    "Play on a MUCK server through a modem on a serial line, or through the\n"
    "built-in modem over the network.\n"
    "\n"
    "A LINK such as telnet://muck.example.org:8888 (or tls://, telnets:// for\n"
    "TLS) dials that server through the built-in modem at once; while Tavolin\n"
    "runs, the link opens a new window in the running program.\n"
    "\n"
    "Tavolin keeps its settings in TAVOLIN.INI in the directory it is started\n"
    "from, and creates that file on its first run.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Full documentation: man 6 tavolin\n";

// Writes the whole text to standard output; a failed write (a full disk, a closed pipe) is
// reported as GNU programs do, with exit status 1.
int printAnswer(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // A short text may only reach the stdio buffer in fwrite, so a full disk can first show up at
    // this flush.
    if (!written || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tavolin: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int refuse(const char* what, std::string_view argument) {
    // The view need not end in a null byte, so its length is passed as the precision.
    std::fprintf(stderr, "tavolin: %s '%.*s'\nTry 'tavolin --help' for more information.\n", what,
                 static_cast<int>(argument.size()), argument.data());
    return UsageError;
}

// A link is echoed with its control characters shown as "?", so that it cannot drive the
// terminal it is shown on.
std::string printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        // Without the cast, a byte such as 0xC3 is negative where char is signed and would pass
        // for a control character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return shown;
}

int refuseLink(std::string_view link, const QString& problem) {
    const std::string shown = printable(link);
    std::fprintf(stderr,
                 "tavolin: invalid link '%s': %s\nTry 'tavolin --help' for more information.\n",
                 shown.c_str(), problem.toUtf8().constData());
    return UsageError;
}

// Starts from a fresh answer, so a link read before "--help" is not handed on.
CommandLineAnswer endNow(int exitStatus) {
    CommandLineAnswer answer;
    answer.exitStatus = exitStatus;
    return answer;
}

}  // namespace

CommandLineAnswer answerCommandLine(int argc, const char* const* argv) {
    CommandLineAnswer answer;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Only the first "--" is swallowed; a second one is treated as an operand.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--help") {
            return endNow(printAnswer(HelpText));
        } else if (!optionsEnded && argument == "--version") {
            const std::string version = std::string("tavolin ") + ProgramVersion + '\n';
            return endNow(printAnswer(version));
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // A lone "-" does not come here: the size test leaves it to the operand branches.
            return endNow(refuse("unrecognized option", argument));
        } else if (const QString link = QString::fromLatin1(
                       argument.data(), static_cast<qsizetype>(argument.size()));
                   answer.link.isEmpty() && isSessionLink(link)) {
            // Latin-1 keeps each byte one character, so a byte a link may not hold is refused.
            const LinkReading reading = readSessionLink(link);
            if (reading.dialTarget.isEmpty()) {
                return endNow(refuseLink(argument, reading.problem));
            }
            // Once this is set, the isEmpty test above fails, so a second link is refused as an
            // extra operand.
            answer.link = link;
            answer.dialTarget = reading.dialTarget;
        } else {
            return endNow(refuse("extra operand", argument));
        }
    }
    return answer;
}

}  // namespace tavolin
