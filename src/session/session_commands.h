#pragma once

namespace tavolin {

// What the program sends to the modem and the server when the session changes state.
namespace commands {
inline constexpr auto ModemSetup = "AT&FE1M1Q0V1X1S11=60";
inline constexpr const char* Initialize[] = {
    "@set me=_arrive/vyrt:&[vyrt] {ref:here} {name:here}",
    "OUTPUTPREFIX [on]",
    "OUTPUTSUFFIX [off]",
};
// The farewell as the server takes it: its letters' case matters.
inline constexpr const char* Farewell = "QUIT";
inline constexpr const char* Quit[] = {"@set me=_arrive/vyrt:", Farewell};
}  // namespace commands

}  // namespace tavolin
