// Oracle checks of the fuzz targets: a failed check aborts with its
// condition, so that libFuzzer (and the corpus replay) report it as a crash.
// Not assert(): the replay runs in release builds too.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                         \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);         \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)
