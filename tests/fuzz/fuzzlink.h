// Feeds reply bytes to the program's receiver the way a device does: the
// bytes that were waiting before the request, then the reply in chunks, each
// chunk announced through the event queue once the request has been written
// (on the serial line at least as fast as the line's baud rate carries them).
// Serial bytes go through the serial test seam, TCP bytes through the TCP
// test seam and the program's own data-ready callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzlink {

enum Link { kSerial, kTcp };

// Once per process: the whole program with its panels and no sensor
// (offscreen), then the link of that kind opened over its seam.
void Init(Link link);

struct Stream {
    std::vector<uint8_t> stale;  // waiting before the request: the exchange must drop them
    std::vector<uint8_t> reply;  // arriving after the request
    int maxChunk = 1 << 30;      // largest chunk of one arrival
    uint32_t seed = 1;           // chunk sizes
};

// Arms the link with the stream. Two receive buffers of zero bytes follow
// the reply, so that no wait of the exchange runs into its time-out: the
// receiver always has the bytes it waits for.
void Arm(const Stream &s);
// Ends the stream; stale deliveries still queued do nothing.
void Disarm();
// The request bytes the program wrote since Arm.
const std::vector<uint8_t> &Written();

// Splits fuzz input into the stream: byte 0 chooses the chunk size class and
// the stale prefix, byte 1 seeds the chunk sizes, byte 2 the stale length.
// Returns the bytes after the prefix as the reply.
Stream StreamFromInput(const uint8_t *data, size_t size, uint8_t *modeOut);

// Dallas/Maxim CRC-8 (reflected 0x8C, start 0xAA), computed bit by bit.
uint8_t Crc8(const uint8_t *p, size_t n);

// Builds a reply frame (sync, order, word, length, data CRC, header CRC, data).
std::vector<uint8_t> Frame(uint8_t order, uint16_t word, const uint8_t *data, uint16_t length);

}  // namespace fuzzlink
