// lcx-sensor-sim: the simulator as a program of its own.
#include "cli.h"
#include "lcxsim.h"
#include "sys.h"

#include <cstdio>

int main(int argc, char **argv)
{
    lcxsim::Options options;
    std::string error;
    // Exit codes: 0 for help or a normal stop, 2 for a bad command line, 1 when the simulator
    // cannot start.
    switch (lcxsim::parseCommandLine(argc, argv, options, error)) {
    case lcxsim::CliResult::Help:
        std::fputs(lcxsim::helpText(), stdout);
        return 0;
    case lcxsim::CliResult::Error:
        std::fprintf(stderr, "lcx-sensor-sim: %s\nTry 'lcx-sensor-sim --help'.\n", error.c_str());
        return 2;
    case lcxsim::CliResult::Run:
        break;
    }

    // Comes before start() creates the simulator's thread, and pairs with waitForStop() below.
    lcxsim::sys::prepareStop();

    lcxsim::Simulator sim;
    if (!sim.start(options, &error)) {
        std::fprintf(stderr, "lcx-sensor-sim: %s\n", error.c_str());
        return 1;
    }
    // Prints the bound port, which differs from the option when that was 0.
    if (options.tcpPort >= 0)
        std::printf("lcx-sensor-sim: TCP %s:%u\n", options.bindAddress.c_str(), unsigned(sim.tcpPort()));
    if (!options.ptyPath.empty())
        std::printf("lcx-sensor-sim: pty %s -> %s\n", options.ptyPath.c_str(), sim.ptyDevice().c_str());
    for (const lcxsim::Fault &f : options.faults)
        std::printf("lcx-sensor-sim: fault %s\n", lcxsim::faultText(f).c_str());
    // Piped output is buffered, so without this flush a reader would not see the port while the
    // program waits.
    std::fflush(stdout);

    const int sig = lcxsim::sys::waitForStop();
    sim.stop();
    std::printf("lcx-sensor-sim: stopped (signal %d)\n", sig);
    return 0;
}
