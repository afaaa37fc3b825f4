// The simulator's time base: CLOCK_MONOTONIC in nanoseconds.
#pragma once

#include <cstdint>
#include <time.h>

namespace lcxsim {

inline int64_t monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace lcxsim
