/*
 * Goes through the arguments from left to right, and the first one that is not an option-ending
 * "--" settles the outcome. An answer goes to standard output with status 0, or 1 when it cannot
 * be written; a refusal goes to standard error with status 2. The loop runs out, and the program
 * may start, when there are no arguments or just one "--".
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "version.h"

namespace tavolin {
namespace {

constexpr int UsageError = 2;

constexpr std::string_view HelpText =
    "Usage: tavolin [OPTION]\n"
    "Play on a MUCK server through a modem on a serial line, or through the\n"
    "built-in modem over the network.\n"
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
    // Standard output may be buffered, so a full disk can show up as late as the flush; without
    // the flush, lost text would still give status 0.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (!written || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tavolin: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int refuse(const char* what, std::string_view argument) {
    // The precision bounds the read, since a string_view need not end in a null character.
    std::fprintf(stderr, "tavolin: %s '%.*s'\nTry 'tavolin --help' for more information.\n", what,
                 static_cast<int>(argument.size()), argument.data());
    return UsageError;
}

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--help") {
            return printAnswer(HelpText);
        } else if (!optionsEnded && argument == "--version") {
            const std::string version = std::string("tavolin ") + ProgramVersion + '\n';
            return printAnswer(version);
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // A lone "-" or an empty argument is no option and falls through to the operand
            // refusal, as does "--help" after "--".
            return refuse("unrecognized option", argument);
        } else {
            return refuse("extra operand", argument);
        }
    }
    return std::nullopt;
}

}  // namespace tavolin
