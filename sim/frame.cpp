/*
 * Builds outgoing frames and cuts the incoming byte stream into requests. feed() hunts for a sync
 * byte, collects the header, then the data if any, keeping its place between calls. Each call
 * stops at the first event, so the caller has to pass the rest again.
 */
#include "frame.h"

#include "crc8.h"

#include <cstring>

namespace lcxsim {

size_t buildFrame(uint8_t *out, uint8_t order, uint16_t word, const uint8_t *data, uint16_t len)
{
    out[0] = kSync;
    out[1] = order;
    putU16(out + 2, word);
    putU16(out + 4, len);
    out[6] = kCrcStart;
    if (len) {
        if (data != out + kHeaderSize)
            std::memmove(out + kHeaderSize, data, len);
        out[6] = crc8(out + kHeaderSize, len);
    }
    // Comes last because it covers the data CRC in byte 6.
    out[7] = crc8(out, 7);
    return kHeaderSize + len;
}

size_t FrameReceiver::feed(const uint8_t *p, size_t n, RxEvent &ev)
{
    ev = RxEvent::None;
    size_t i = 0;
    if (state_ == State::Hunt) {
        while (i < n && p[i] != kSync)
            ++i;
        if (i > 0) {
            ev = RxEvent::Skipped;
            // Points into the caller's input, unlike the other events, which point into buf_.
            evBytes_ = p;
            evLen_ = i;
            return i;
        }
        if (n == 0)
            return 0;
        state_ = State::Header;
        pos_ = 0;
        need_ = kHeaderSize;
    }
    size_t take = need_ - pos_;
    if (take > n - i)
        take = n - i;
    std::memcpy(buf_ + pos_, p + i, take);
    pos_ += take;
    i += take;
    if (pos_ < need_)
        return i;

    evBytes_ = buf_;
    evLen_ = pos_;
    if (state_ == State::Header) {
        // Running the CRC over its own byte as well gives 0 for an intact header.
        if (crc8(buf_, kHeaderSize) != 0) {
            ev = RxEvent::BadHeader;
            state_ = State::Hunt;
            return i;
        }
        frame_.order = buf_[1];
        frame_.word = getU16(buf_ + 2);
        frame_.length = getU16(buf_ + 4);
        frame_.data = buf_ + kHeaderSize;
        if (frame_.length > kMaxData) {
            ev = RxEvent::Oversize;
            state_ = State::Hunt;
            return i;
        }
        if (frame_.length > 0) {
            state_ = State::Data;
            need_ = kHeaderSize + frame_.length;
            // Returns None with input possibly left over; the next call reads the data.
            return i;
        }
        ev = RxEvent::Frame;
        state_ = State::Hunt;
        return i;
    }
    ev = crc8(buf_ + kHeaderSize, frame_.length) == buf_[6] ? RxEvent::Frame : RxEvent::BadData;
    state_ = State::Hunt;
    return i;
}

} // namespace lcxsim
