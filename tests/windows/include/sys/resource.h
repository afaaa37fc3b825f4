// Test builds for Windows only (tests/windows.cmake puts this folder on the include
// path): the part of <sys/resource.h> the tests use. getrusage gives the process's
// CPU time (GetProcessTimes); there are no resource limits, setrlimit fails with
// ENOSYS and the tests that need one skip.
#pragma once

#include <windows.h>

#include <cerrno>
#include <ctime>

#define RUSAGE_SELF 0
#define RLIMIT_FSIZE 1
#define RLIM_INFINITY (~rlim_t(0))

typedef unsigned long long rlim_t;
struct rlimit {
    rlim_t rlim_cur, rlim_max;
};

struct rusage_time {
    long long tv_sec, tv_usec;
};
struct rusage {
    rusage_time ru_utime, ru_stime;
};

inline rusage_time lcx_filetime_usage(const FILETIME &f)
{
    const unsigned long long t100ns = (unsigned long long)f.dwHighDateTime << 32 | f.dwLowDateTime;
    return {(long long)(t100ns / 10000000), (long long)(t100ns % 10000000 / 10)};
}

inline int getrusage(int, rusage *u)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    u->ru_utime = lcx_filetime_usage(user);
    u->ru_stime = lcx_filetime_usage(kernel);
    return 0;
}

inline int getrlimit(int, rlimit *r)
{
    r->rlim_cur = r->rlim_max = RLIM_INFINITY;
    return 0;
}

inline int setrlimit(int, const rlimit *)
{
    errno = ENOSYS;
    return -1;
}
