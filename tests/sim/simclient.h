// A bare client of the sensor protocol for the simulator's tests: its own
// bitwise CRC and frame code, blocking reads with a deadline. Deliberately
// independent of both the simulator's and the program's frame routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;

// CRC-8, polynomial x^8 + x^5 + x^4 + 1 processed LSB first, bit by bit.
uint8_t crc8(const uint8_t *p, size_t n, uint8_t start = 0xAA);
inline uint8_t crc8(const Bytes &b, uint8_t start = 0xAA) { return crc8(b.data(), b.size(), start); }

Bytes frame(uint8_t order, uint16_t word = 0, const Bytes &data = {});
uint16_t u16(const Bytes &b, size_t off);
uint32_t u32(const Bytes &b, size_t off);
void put16(Bytes &b, size_t off, uint16_t v);
void put32(Bytes &b, size_t off, uint32_t v);
std::string hex(const Bytes &b);

struct Reply {
    bool ok = false;     // header and (if announced) data arrived with correct CRCs
    std::string error;   // why not
    uint8_t order = 0;
    uint16_t word = 0;
    uint16_t length = 0; // announced
    Bytes data;
    Bytes raw;           // everything read for this reply
};

int64_t nowUs();

class Client {
public:
    Client() = default;
    ~Client() { close(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connectTcp(uint16_t port);
    bool openSerial(const std::string &path, bool flushInput = true); // raw 8N1, as a serial port library sets it
    void close();
    int fd() const { return fd_; }

    bool send(const Bytes &b);
    // Up to n bytes, waiting at most timeoutMs for the first and between bytes.
    Bytes read(size_t n, int timeoutMs);
    // Whatever arrives until the line has been quiet for quietMs.
    Bytes drain(int quietMs);
    Reply readReply(int timeoutMs = 2000);
    Reply exchange(uint8_t order, uint16_t word = 0, const Bytes &data = {}, int timeoutMs = 2000);
    // True when the peer closed the connection within timeoutMs.
    bool peerClosed(int timeoutMs);
    // Arrival time in microseconds of every byte of the last read().
    const std::vector<int64_t> &arrivals() const { return arrivals_; }

private:
    int fd_ = -1;
    std::vector<int64_t> arrivals_;
};

} // namespace simtest
