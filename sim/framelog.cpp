/*
 * Writes one text line per logged event, with its time in microseconds since the start and its
 * bytes in hex. Without a successful open() write() does nothing, so callers need not check
 * whether logging is on.
 */
#include "framelog.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace lcxsim {

FrameLog::~FrameLog()
{
    if (f_)
        std::fclose(f_);
}

bool FrameLog::open(const std::string &path, std::string &error)
{
    // Mode "w" empties an existing log.
    f_ = std::fopen(path.c_str(), "w");
    if (!f_) {
        error = "cannot open log file " + path + ": " + std::strerror(errno);
        return false;
    }
    // Line-buffered so that a reader sees each frame as it happens.
    std::setvbuf(f_, nullptr, _IOLBF, 1 << 16);
    char stamp[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    // First output to the stream; setvbuf() has to be called before it.
    std::fprintf(f_, "# lcx-sensor-sim log, started %s; columns: time [us], link, RX/TX, what, bytes\n", stamp);
    return true;
}

void FrameLog::write(int64_t nowNs, const char *link, const char *dir, const char *what, const uint8_t *p, size_t n)
{
    if (!f_)
        return;
    static const char hex[] = "0123456789ABCDEF";
    // Room for the prefix plus three characters for each of up to 600 bytes.
    char line[64 + 3 * 600];
    int len = std::snprintf(line, 64, "%lld %s %s %s", (long long)((nowNs - startNs_) / 1000), link, dir, what);
    // Very long runs (floods) are cut; the count says how long they were.
    const size_t shown = n > 600 ? 600 : n;
    for (size_t i = 0; i < shown; ++i) {
        line[len++] = ' ';
        line[len++] = hex[p[i] >> 4];
        line[len++] = hex[p[i] & 15];
    }
    line[len] = 0;
    if (shown < n)
        std::fprintf(f_, "%s ... (%zu bytes)\n", line, n);
    else
        std::fprintf(f_, "%s\n", line);
}

} // namespace lcxsim
