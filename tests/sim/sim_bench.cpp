// Measurement-record round trips per second that a bare blocking client gets
// from the simulator over TCP loopback. Usage: sim_bench [seconds] [minimum]
// Exit status 1 when the best of three runs stays below the minimum.
#include "lcxsim.h"
#include "simclient.h"

#include <cstdio>
#include <cstdlib>

using namespace simtest;

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const double minimum = argc > 2 ? std::atof(argv[2]) : 0.0;
    lcxsim::Options o;
    o.tcpPort = 0;
    lcxsim::Simulator sim;
    std::string error;
    if (!sim.start(o, &error)) {
        std::fprintf(stderr, "sim_bench: %s\n", error.c_str());
        return 2;
    }
    Client c;
    if (!c.connectTcp(sim.tcpPort())) {
        std::fprintf(stderr, "sim_bench: cannot connect\n");
        return 2;
    }
    const Bytes request = frame(8);
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        long n = 0;
        const int64_t t0 = nowUs(), end = t0 + int64_t(seconds * 1e6);
        while (nowUs() < end) {
            // A bare client: write the request, read the 48-byte reply, check it.
            if (!c.send(request)) {
                std::fprintf(stderr, "sim_bench: send failed\n");
                return 2;
            }
            const Bytes reply = c.read(48, 2000);
            if (reply.size() != 48 || crc8(reply.data(), 8) != 0 || crc8(reply.data() + 8, 40) != reply[6]) {
                std::fprintf(stderr, "sim_bench: bad reply after %ld round trips\n", n);
                return 2;
            }
            ++n;
        }
        const double rate = n * 1e6 / double(nowUs() - t0);
        std::printf("run %d: %.0f round trips/s\n", run + 1, rate);
        if (rate > best)
            best = rate;
    }
    std::printf("best: %.0f measurement-record round trips/s (minimum %.0f)\n", best, minimum);
    return best >= minimum ? 0 : 1;
}
