#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant ends the run, naming what broke and where, so that the finding says more
// than "deadly signal".
inline void fuzzCheck(bool condition, const char* what, const char* file, int line) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
        std::abort();
    }
}

#define check(condition) fuzzCheck((condition), #condition, __FILE__, __LINE__)
