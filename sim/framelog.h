// --log: one line per frame or byte run received and sent, with the time in
// microseconds since the simulator started, the link, the direction, what it
// was and its bytes in hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lcxsim {

class FrameLog {
public:
    FrameLog() = default;
    ~FrameLog();
    FrameLog(const FrameLog &) = delete;
    FrameLog &operator=(const FrameLog &) = delete;

    bool open(const std::string &path, std::string &error);
    bool enabled() const { return f_ != nullptr; }
    void setStart(int64_t startNs) { startNs_ = startNs; }
    void write(int64_t nowNs, const char *link, const char *dir, const char *what, const uint8_t *p, size_t n);

private:
    FILE *f_ = nullptr;
    int64_t startNs_ = 0;
};

} // namespace lcxsim
