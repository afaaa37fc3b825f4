// The bare clients of the benchmarks: the program's exchanges made with plain
// blocking calls and no window, on a TCP socket or a serial line (read and
// write serve both). They are the reference the program's figures are
// measured against, side by side in one run.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "link/com232.h"

// A blocking TCP connection to the simulator on this machine, or -1.
inline int BareConnect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline bool BareReadAll(int fd, unsigned char *p, int n)
{
    while (n > 0) {
        const ssize_t r = read(fd, p, size_t(n));
        if (r <= 0) return false;
        p += r;
        n -= int(r);
    }
    return true;
}

// One request of the given order and its reply into reply (8 + maxData
// bytes), both checks made; false on any failure.
inline bool BareExchange(int fd, int order, unsigned char *reply, int maxData)
{
    unsigned char req[8];
    BuildFrame(req, (unsigned char)order, 0, nullptr, 0);
    if (write(fd, req, 8) != 8 || !BareReadAll(fd, reply, 8) || !HeaderValid(reply)) return false;
    const int len = reply[4] | (reply[5] << 8);
    return len <= maxData && BareReadAll(fd, reply + 8, len) && crc8Update(reply, 8, len, crc8Array) == reply[6];
}
