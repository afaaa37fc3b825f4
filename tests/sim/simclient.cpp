/*
 * Builds request frames, sends them over a TCP socket or serial device and takes the replies apart
 * again. An exchange frames its arguments, writes them out, then reads an 8-byte header and as
 * many data bytes as the header announces. Both transports share one descriptor, so opening either
 * closes the one before. Reading also stamps the bytes with their arrival times, which the next
 * read replaces.
 */
#include "simclient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

uint8_t crc8(const uint8_t *p, size_t n, uint8_t crc)
{
    // Running the CRC over a block followed by its own CRC byte gives 0, which is how headers are
    // checked. With no bytes the start value comes back unchanged.
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0x8C) : uint8_t(crc >> 1);
    }
    return crc;
}

Bytes frame(uint8_t order, uint16_t word, const Bytes &data)
{
    Bytes f(8 + data.size());
    f[0] = 0x55;
    f[1] = order;
    put16(f, 2, word);
    // The length field has 16 bits, so `data` must stay below 65536 bytes.
    put16(f, 4, uint16_t(data.size()));
    f[6] = data.empty() ? 0xAA : crc8(data);
    // Must come last, as it covers the seven bytes before it: order 5 with word 0 gives 55 05 00
    // 00 00 00 AA and then 3C.
    f[7] = crc8(f.data(), 7);
    std::copy(data.begin(), data.end(), f.begin() + 8);
    return f;
}

// Low byte first: E1 10 reads as 0x10E1, or 4321. `at` throws when a reply is too short for the
// offset.
uint16_t u16(const Bytes &b, size_t off) { return uint16_t(b.at(off) | (b.at(off + 1) << 8)); }
uint32_t u32(const Bytes &b, size_t off) { return uint32_t(u16(b, off)) | uint32_t(u16(b, off + 2)) << 16; }
void put16(Bytes &b, size_t off, uint16_t v)
{
    b.at(off) = uint8_t(v);
    b.at(off + 1) = uint8_t(v >> 8);
}
void put32(Bytes &b, size_t off, uint32_t v)
{
    put16(b, off, uint16_t(v));
    put16(b, off + 2, uint16_t(v >> 16));
}

std::string hex(const Bytes &b)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t c : b) {
        if (!s.empty())
            s += ' ';
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

int64_t nowUs()
{
    // The steady clock is not moved by clock adjustments, but its values only mean something as
    // differences.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Client::connectTcp(uint16_t port)
{
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close();
        return false;
    }
    const int one = 1;
    // Without this, small frames could be held back by the kernel and distort measured times.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool Client::openSerial(const std::string &path, bool flushInput)
{
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    termios t;
    if (tcgetattr(fd_, &t) == 0) {
        // Raw mode stops the terminal layer from echoing, translating or line-buffering the binary
        // frames.
        cfmakeraw(&t);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        tcsetattr(fd_, TCSANOW, &t);
    }
    if (flushInput)
        tcflush(fd_, TCIOFLUSH);
    return true;
}

void Client::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting the descriptor lets the destructor or a reconnect call this again without closing
    // a number that has since been reused.
    fd_ = -1;
}

bool Client::send(const Bytes &b)
{
    size_t done = 0;
    // A single write may take only part of the frame, so the rest is offered again.
    while (done < b.size()) {
        const ssize_t w = ::write(fd_, b.data() + done, b.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

Bytes Client::read(size_t n, int timeoutMs)
{
    Bytes out;
    arrivals_.clear();
    uint8_t buf[4096];
    while (out.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        // The timeout starts anew for each chunk, so a slow but steady sender can keep this going
        // for longer than timeoutMs in total.
        if (::poll(&p, 1, timeoutMs) <= 0)
            break;
        // Asks for no more than is still wanted, which leaves the next frame in the kernel's
        // buffer.
        const ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        const int64_t t = nowUs();
        out.insert(out.end(), buf, buf + r);
        // Bytes fetched in one call share one time stamp.
        arrivals_.insert(arrivals_.end(), size_t(r), t);
    }
    return out;
}

Bytes Client::drain(int quietMs) { return read(size_t(-1) / 2, quietMs); }

Reply Client::readReply(int timeoutMs)
{
    Reply r;
    r.raw = read(8, timeoutMs);
    if (r.raw.size() < 8) {
        r.error = "header incomplete: " + std::to_string(r.raw.size()) + " bytes";
        return r;
    }
    // The header has to pass its CRC before the length in it is used.
    if (r.raw[0] != 0x55 || crc8(r.raw.data(), 8) != 0) {
        r.error = "bad header " + hex(r.raw);
        return r;
    }
    r.order = r.raw[1];
    r.word = u16(r.raw, 2);
    r.length = u16(r.raw, 4);
    if (r.length) {
        // Reading the data clears `arrivals_`, so the header's times are saved and put back in
        // front; the first entry is then the first header byte.
        const std::vector<int64_t> headerTimes = arrivals_;
        r.data = read(r.length, timeoutMs);
        arrivals_.insert(arrivals_.begin(), headerTimes.begin(), headerTimes.end());
        r.raw.insert(r.raw.end(), r.data.begin(), r.data.end());
        if (r.data.size() < r.length) {
            r.error = "data incomplete: " + std::to_string(r.data.size()) + " of " + std::to_string(r.length);
            return r;
        }
        // On a data error the order, word and data stay filled in although `ok` is false.
        if (crc8(r.data) != r.raw[6]) {
            r.error = "bad data CRC";
            return r;
        }
    }
    r.ok = true;
    return r;
}

Reply Client::exchange(uint8_t order, uint16_t word, const Bytes &data, int timeoutMs)
{
    if (!send(frame(order, word, data))) {
        Reply r;
        r.error = "send failed";
        return r;
    }
    // The next reply in line is returned whatever its order; an error reply with order 0 also
    // counts as ok.
    return readReply(timeoutMs);
}

bool Client::peerClosed(int timeoutMs)
{
    const int64_t end = nowUs() + int64_t(timeoutMs) * 1000;
    uint8_t buf[256];
    while (nowUs() < end) {
        pollfd p{fd_, POLLIN, 0};
        // Rounded up by one, so that a remainder of 400 microseconds waits 1 ms instead of not at
        // all.
        if (::poll(&p, 1, int((end - nowUs()) / 1000) + 1) <= 0)
            return false;
        const ssize_t r = ::read(fd_, buf, sizeof buf);
        // Data still in the pipe is read and dropped until the end of the stream or a reset shows
        // up.
        if (r == 0 || (r < 0 && errno == ECONNRESET))
            return true;
    }
    return false;
}

} // namespace simtest
