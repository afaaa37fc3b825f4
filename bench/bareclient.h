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
#include <functional>

#include <QElapsedTimer>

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

// Cycles per second of the given exchanges (orders, in turn) for the given
// time on an open connection.
inline double BareRate(int fd, std::initializer_list<int> orders, int maxData, double seconds)
{
    static unsigned char reply[8 + 4096];
    long cycles = 0;
    QElapsedTimer t;
    t.start();
    for (;;) {
        for (int order : orders)
            if (!BareExchange(fd, order, reply, maxData)) return cycles / (t.nsecsElapsed() / 1e9);
        cycles++;
        if (t.nsecsElapsed() >= qint64(seconds * 1e9)) break;
    }
    return cycles / (t.nsecsElapsed() / 1e9);
}

// The program and the bare client measured in turns of a fifth of the time
// each, so that a change of the machine's load (it is shared) meets both:
// the ratio of two rates measured a minute apart can be off by a third.
// program(s) measures the program for s seconds and returns its cycles and
// the seconds it took; the results are the two overall rates.
struct SideBySide {
    double bareRate = 0;
    double programRate = 0;
};
inline SideBySide MeasureInTurns(const std::function<double(double)> &bare,
                                 const std::function<std::pair<double, double>(double)> &program, double seconds)
{
    const int turns = 5;
    double bareCycles = 0, bareTime = 0, cycles = 0, time = 0;
    for (int i = 0; i < turns; i++) {
        const double slice = seconds / turns;
        bareCycles += bare(slice) * slice;
        bareTime += slice;
        const std::pair<double, double> p = program(slice);
        cycles += p.first;
        time += p.second;
    }
    return {bareCycles / bareTime, time > 0 ? cycles / time : 0};
}
