// The sensor's frames on the wire: an 8-byte header (sync 0x55, order, word,
// length, data CRC, header CRC) and up to 512 data bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lcxsim {

constexpr uint8_t kSync = 0x55;
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxData = 512;
constexpr size_t kMaxFrame = kHeaderSize + kMaxData;

// Writes header and data into out (room for 8 + len bytes); returns 8 + len.
size_t buildFrame(uint8_t *out, uint8_t order, uint16_t word, const uint8_t *data, uint16_t len);

inline uint16_t getU16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void putU16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void putU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

enum class RxEvent {
    None,      // input used up, nothing complete
    Skipped,   // bytes that cannot start a header (bytes())
    Frame,     // a request that passed both CRC tests (frame(), bytes())
    BadHeader, // eight bytes from a sync byte whose header CRC fails (bytes())
    BadData,   // valid header, data CRC wrong (bytes())
    Oversize,  // valid header announcing more data than the sensor can take (bytes())
};

struct RxFrame {
    uint8_t order = 0;
    uint16_t word = 0;
    uint16_t length = 0;
    const uint8_t *data = nullptr;
};

// Splits a byte stream into request frames. Incremental: bytes may arrive in
// any pieces. One event per call to feed(), so that the caller answers each
// request before it looks at the next.
class FrameReceiver {
public:
    // Consumes from [p, p + n); returns how many bytes were used.
    size_t feed(const uint8_t *p, size_t n, RxEvent &ev);
    const RxFrame &frame() const { return frame_; }
    // The bytes belonging to the last event.
    const uint8_t *bytes() const { return evBytes_; }
    size_t byteCount() const { return evLen_; }
    bool partial() const { return state_ != State::Hunt; }
    void reset() { state_ = State::Hunt; pos_ = 0; }

private:
    enum class State { Hunt, Header, Data };
    State state_ = State::Hunt;
    size_t pos_ = 0;
    size_t need_ = 0;
    uint8_t buf_[kMaxFrame];
    RxFrame frame_;
    const uint8_t *evBytes_ = nullptr;
    size_t evLen_ = 0;
};

} // namespace lcxsim
