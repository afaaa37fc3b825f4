/*
 * Sends queued replies over one link at the times and the byte rate they are due. send() appends
 * the bytes to a linear buffer and a segment with length, due time and follow-up action to a ring;
 * flush() takes segments from the front, writes what may go now and returns the time of its next
 * turn. The caller has to run flush() again at that time and call writable() once the descriptor
 * takes data again, since a blocked link otherwise waits for the stall time to pass.
 */
#include "channel.h"

#include "clock.h"
#include "lcxsim.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lcxsim {

namespace {
constexpr int64_t kStallNs = 1000000000; // a reader that takes nothing for 1 s is gone
}

void SerialLine::set(int i)
{
    index = i;
    if (pty)
        pty->setRate(i);
}

Channel::Channel(const char *name, FrameLog &log, SerialLine &line) : name_(name), log_(log), line_(line)
{
    buf_.resize(kCapacity);
}

void Channel::setRate(int baudIndex)
{
    const int i = std::clamp(baudIndex, 0, 4);
    // Ten bit times per byte (start, eight data, stop), rounded to whole nanoseconds: 115200 baud
    // gives 86805.6, stored as 86806.
    byteNs_ = int64_t(10.0e9 / kBaudRates[i] + 0.5);
}

bool Channel::send(const uint8_t *p, size_t n, int64_t notBeforeNs, const char *what, After after, uint8_t baud)
{
    if (!connected())
        return false;
    if (tail_ + n > kCapacity) {
        // Segments hold lengths and no offsets, so the unsent bytes can move to the front without
        // touching the ring.
        std::memmove(buf_.data(), buf_.data() + head_, tail_ - head_);
        tail_ -= head_;
        head_ = 0;
    }
    if (tail_ + n > kCapacity || segCount_ == kMaxSegments) {
        log_.write(monotonicNs(), name_, "TX", "dropped-queue-full", p, n);
        return false;
    }
    if (n)
        std::memcpy(buf_.data() + tail_, p, n);
    tail_ += n;
    // The sixth value, fresh, needs the count from before this segment is added.
    segs_[(segHead_ + segCount_) % kMaxSegments] = {uint32_t(n), notBeforeNs, what, after, baud, segCount_ == 0, false};
    ++segCount_;
    return true;
}

void Channel::dropOutput()
{
    // Actions still waiting, such as a close or a baud change, are discarded together with their
    // bytes.
    head_ = tail_ = 0;
    segHead_ = segCount_ = 0;
    blocked_ = false;
}

ssize_t Channel::writeSome(const uint8_t *p, size_t n) { return ::write(fd_, p, n); }

int64_t Channel::flush(int64_t now)
{
    if (blocked_) {
        if (now - blockedSinceNs_ < kStallNs)
            return blockedSinceNs_ + kStallNs;
        if (!lineStalled())
            return now + kStallNs;
        blocked_ = false;
    }
    while (segCount_) {
        if (!connected()) {
            dropOutput();
            return kIdle;
        }
        Segment &s = segs_[segHead_];
        if (s.notBefore > now)
            return s.notBefore;
        // Done once per segment: one that leaves in several parts must not be timed or logged
        // again.
        if (!s.started) {
            s.started = true;
            // A reply after a pause starts on an idle line; one queued
            // behind another follows it without a gap.
            bool idleLine = false;
            if ((s.fresh || s.notBefore) && nextByteNs_ < now) {
                nextByteNs_ = now;
                idleLine = true;
            }
            if (paced_ && nextByteNs_ < rxLineEndNs_) {
                nextByteNs_ = rxLineEndNs_;
                idleLine = true;
            }
            // On an idle line a byte is there when its stop bit is: one byte
            // time after it started (a stream then follows byte by byte).
            if (paced_ && idleLine)
                nextByteNs_ += byteNs_;
            if (s.len)
                log_.write(now, name_, "TX", s.what, buf_.data() + head_, s.len);
        }
        size_t allowed = s.len;
        if (paced_ && s.len) {
            if (nextByteNs_ > now)
                return nextByteNs_;
            // The first byte is due at nextByteNs_ and one more per byte time since: 200000 ns
            // later at 86806 ns per byte, 3 bytes may go.
            allowed = std::min<size_t>(s.len, size_t(1 + (now - nextByteNs_) / byteNs_));
        }
        ssize_t w = 0;
        if (allowed) {
            w = writeSome(buf_.data() + head_, allowed);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    blocked_ = true;
                    blockedSinceNs_ = now;
                    return blockedSinceNs_ + kStallNs;
                }
                hangUp();
                dropOutput();
                return kIdle;
            }
        }
        head_ += size_t(w);
        s.len -= uint32_t(w);
        if (w > 0)
            lastTxNs_ = now;
        // Counted from the due time and not from now, so a late call catches up and the average
        // rate holds.
        if (paced_)
            nextByteNs_ += w * byteNs_;
        if (s.len == 0) {
            const After a = s.after;
            const uint8_t b = s.baud;
            segHead_ = (segHead_ + 1) % kMaxSegments;
            --segCount_;
            if (a == After::Close) {
                hangUp();
                dropOutput();
                return kIdle;
            }
            // The rate changes after the last byte of the reply was handed over, so the reply
            // itself is paced at the old one.
            if (a == After::SetBaud)
                line_.set(b);
        }
        // A short write means the descriptor is full; trying again at once would only spin.
        if (size_t(w) < allowed) {
            blocked_ = true;
            blockedSinceNs_ = now;
            return blockedSinceNs_ + kStallNs;
        }
    }
    head_ = tail_ = 0;
    return kIdle;
}

} // namespace lcxsim
