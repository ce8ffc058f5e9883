#pragma once

#include <QString>
#include <optional>

namespace tavolin {

struct CommandLineAnswer {
    // The exit status when the program should end now, nullopt when it should start.
    std::optional<int> exitStatus;
    // The link the program was started with, strictly read ("telnet://host:port"); empty for
    // none.
    QString link;
    // What the built-in modem dials for the link; empty for none.
    QString dialTarget;
};

// Answers "--help" and "--version", reads one telnet, tls or telnets link and refuses every
// other argument, before any window exists (so all of it works without a display).
CommandLineAnswer answerCommandLine(int argc, const char* const* argv);

}  // namespace tavolin
