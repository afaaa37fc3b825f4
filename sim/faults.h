// Faults injected into the replies, chosen per order number.
#pragma once

#include "lcxsim.h"

#include <vector>

namespace lcxsim {

int faultDefault(FaultKind k, uint16_t replyDataLength);
inline int faultValue(const Fault &f, uint16_t replyDataLength)
{
    return f.value >= 0 ? f.value : faultDefault(f.kind, replyDataLength);
}

class FaultTable {
public:
    void add(const Fault &f) { entries_.push_back({f, 0}); }
    void clear() { entries_.clear(); }
    // Counts one request of this order against every fault that watches it
    // and returns the first that fires, or nullptr.
    const Fault *match(uint8_t order);

private:
    struct Entry {
        Fault fault;
        uint64_t seen;
    };
    std::vector<Entry> entries_;
};

} // namespace lcxsim
