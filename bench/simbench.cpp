// Measurement-record round trips per second that a bare blocking client gets
// from the simulator over TCP loopback, beside the same client against a
// trivial server thread that answers without looking at the request (the
// machine's own limit at the same moment). Usage: bench_sim [seconds]
// Prints the figures as "name: value" lines; every reply is checked, and a
// failed exchange exits 1. No speed is required: the figure depends on what
// else the machine does.
#include "lcxsim.h"
#include "simclient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace simtest;

namespace {

// Write the request, block until the 48-byte reply is in, check it; for
// `seconds`. Returns round trips per second, or -1 on a failed exchange.
double roundTrips(Client &c, double seconds)
{
    const Bytes request = frame(8);
    long n = 0;
    const int64_t t0 = nowUs(), end = t0 + int64_t(seconds * 1e6);
    uint8_t reply[48];
    while (nowUs() < end) {
        if (!c.send(request) || ::recv(c.fd(), reply, sizeof reply, MSG_WAITALL) != ssize_t(sizeof reply))
            return -1;
        if (crc8(reply, 8) != 0 || crc8(reply + 8, 40) != reply[6])
            return -1;
        ++n;
    }
    return n * 1e6 / double(nowUs() - t0);
}

// Answers every read with a fixed, valid 48-byte reply.
class TrivialServer {
public:
    TrivialServer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listen_, 1) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            const Bytes reply = frame(8, 0, Bytes(40, 0));
            uint8_t buf[4096];
            while (::read(fd, buf, sizeof buf) > 0)
                if (::write(fd, reply.data(), reply.size()) < 0)
                    break;
            ::close(fd);
        });
    }
    ~TrivialServer()
    {
        if (thread_.joinable())
            thread_.join(); // ends when the client closes
        ::close(listen_);
    }
    uint16_t port = 0;

private:
    int listen_ = -1;
    std::thread thread_;
};

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    lcxsim::Options o;
    o.tcpPort = 0;
    lcxsim::Simulator sim;
    std::string error;
    if (!sim.start(o, &error)) {
        std::fprintf(stderr, "bench_sim: %s\n", error.c_str());
        return 2;
    }
    double simRate = 0, baseRate = 0;
    {
        TrivialServer trivial;
        Client toSim, toTrivial;
        if (!toSim.connectTcp(sim.tcpPort()) || !trivial.port || !toTrivial.connectTcp(trivial.port)) {
            std::fprintf(stderr, "bench_sim: cannot connect\n");
            return 2;
        }
        // Interleaved, best of three each, so that both see the same machine.
        for (int run = 0; run < 3; ++run) {
            const double s = roundTrips(toSim, seconds / 6), b = roundTrips(toTrivial, seconds / 6);
            if (s < 0 || b < 0) {
                std::fprintf(stderr, "bench_sim: exchange failed\n");
                return 1;
            }
            simRate = std::max(simRate, s);
            baseRate = std::max(baseRate, b);
        }
    }
    std::printf("sim_roundtrips_per_s: %.0f\n", simRate);
    std::printf("trivial_server_roundtrips_per_s: %.0f\n", baseRate);
    return 0;
}
