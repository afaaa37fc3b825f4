// A simulator on a free TCP port with a bare client connected to it.
#pragma once

#include "layout.h"
#include "lcxsim.h"
#include "simclient.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace simtest {

// Starts the simulator and connects to it in the constructor, so a test has to check `ok` before
// using it. `client` is declared after `sim` and is therefore destroyed first, closing the
// connection before the simulator goes.
struct Rig {
    lcxsim::Simulator sim;
    Client client;
    bool ok = false;
    std::string error;

    explicit Rig(lcxsim::Options o = staticOptions())
    {
        // A port of -1 is kept and no client connects; other values become 0 and the real port is
        // read back after the start.
        if (o.tcpPort != -1)
            o.tcpPort = 0;
        ok = sim.start(o, &error);
        if (ok && o.tcpPort == 0 && !client.connectTcp(sim.tcpPort())) {
            ok = false;
            error = "cannot connect";
        }
    }

    static lcxsim::Options staticOptions()
    {
        lcxsim::Options o;
        o.motion = lcxsim::Motion::Static;
        return o;
    }

    // Read-modify-write of the RAM parameter set over the wire.
    bool setRam(std::initializer_list<std::pair<int, uint16_t>> fields)
    {
        Reply r = client.exchange(2);
        if (!r.ok || r.data.size() != 60)
            return false;
        for (const auto &f : fields)
            put16(r.data, size_t(f.first), f.second);
        return client.exchange(1, 0, r.data).ok;
    }
    uint16_t ramField(int off)
    {
        const Reply r = client.exchange(2);
        // A failed read gives 0xFFFF, which a field could also hold.
        return r.ok && r.data.size() == 60 ? u16(r.data, size_t(off)) : 0xFFFF;
    }
    Bytes record()
    {
        const Reply r = client.exchange(8);
        // The 0xEE filler makes a 16-bit field of a failed read show up as 0xEEEE.
        return r.ok && r.data.size() == 40 ? r.data : Bytes(40, 0xEE);
    }
};

} // namespace simtest
