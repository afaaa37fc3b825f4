// One link to one client (a TCP connection or the pty): the frame receiver
// for what comes in and a queue for what goes out, which honours delayed
// replies, the serial line's byte rate and actions after a reply.
#pragma once

#include "frame.h"
#include "framelog.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <sys/types.h>
#include <vector>

namespace lcxsim {

constexpr int64_t kIdle = std::numeric_limits<int64_t>::max();

enum class After : uint8_t { None, Close, SetBaud };

class Channel;

// The sensor's serial interface: its rate is one for the device, whichever
// link the order to change it came through.
struct SerialLine {
    std::atomic<int> index{4};
    Channel *pty = nullptr;
    void set(int i);
};

class Channel {
public:
    Channel(const char *name, FrameLog &log, SerialLine &line);
    virtual ~Channel() = default;
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    const char *name() const { return name_; }
    int fd() const { return fd_; }
    bool connected() const { return fd_ >= 0; }
    bool wantsWrite() const { return blocked_; }
    void writable() { blocked_ = false; }

    FrameReceiver rx;
    int64_t lastRxNs = 0;
    int64_t lastTxNs() const { return lastTxNs_; }
    bool idle() const { return segCount_ == 0; }

    // Queues n bytes to go out not before notBeforeNs (0 = at once), after
    // everything queued before. `what` names them in the log. A zero-length
    // entry only carries its action. False when the queue is full.
    bool send(const uint8_t *p, size_t n, int64_t notBeforeNs, const char *what, After after = After::None,
              uint8_t baud = 0);
    // Writes what is due now; returns when it wants to run again, or kIdle.
    int64_t flush(int64_t nowNs);
    void dropOutput();

    // Pacing: no byte leaves earlier than 10 bit times after the one before,
    // and none before the bytes received so far would have come in over the
    // line (the client's side writes a whole request at once into the pty).
    void setPacing(bool on) { paced_ = on; }
    void received(size_t n, int64_t nowNs)
    {
        if (!paced_)
            return;
        rxLineEndNs_ = (rxLineEndNs_ > nowNs ? rxLineEndNs_ : nowNs) + int64_t(n) * byteNs_;
    }
    void setRate(int baudIndex);

protected:
    virtual ssize_t writeSome(const uint8_t *p, size_t n);
    virtual void hangUp() = 0;            // after a close fault or a write error
    virtual bool lineStalled() { return false; } // output blocked for long: may discard; true = retry
    int fd_ = -1;

private:
    struct Segment {
        uint32_t len;
        int64_t notBefore;
        const char *what;
        After after;
        uint8_t baud;
        bool fresh; // the line was idle when it was queued
        bool started;
    };
    static constexpr size_t kCapacity = 128 * 1024;
    static constexpr size_t kMaxSegments = 512;

    const char *name_;
    FrameLog &log_;
    SerialLine &line_;
    std::vector<uint8_t> buf_;
    size_t head_ = 0, tail_ = 0;
    Segment segs_[kMaxSegments];
    size_t segHead_ = 0, segCount_ = 0;
    bool paced_ = false;
    int64_t byteNs_ = 86806;
    int64_t nextByteNs_ = 0;
    int64_t rxLineEndNs_ = 0;
    bool blocked_ = false;
    int64_t blockedSinceNs_ = 0;
    int64_t lastTxNs_ = 0;
};

} // namespace lcxsim
