#pragma once

#include <optional>

namespace tavolin {

// Answers "--help" and "--version" and refuses every other argument, before any window
// exists (so both work without a display). Returns the exit status when the program should
// end now, nullopt when it should start.
std::optional<int> answerCommandLine(int argc, const char* const* argv);

}  // namespace tavolin
