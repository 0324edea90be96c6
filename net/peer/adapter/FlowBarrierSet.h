#pragma once

// Flows of one stream that must start delivering together: each announces a barrier number and
// the number of flows in the set; each is held until all of them have announced, then all are
// let go at once.

#include "net/peer/support/RefCounted.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace peer {

class RecvFlow;

class FlowBarrierSet : public RefCounted {
public:
    FlowBarrierSet() = default;
    ~FlowBarrierSet() override;
    FlowBarrierSet(const FlowBarrierSet&) = delete;
    FlowBarrierSet& operator=(const FlowBarrierSet&) = delete;

    // Holds the flow (unless it delivers as messages arrive) until the barrier has its count of
    // joins; the first join of a number fixes the count. A flow joining twice counts twice.
    bool join(RecvFlow* flow, uint64_t barrier, int32_t flowCount);
    bool hasBarrier(uint64_t barrier) const { return m_barriers.count(barrier); }

private:
    // One join: the flow, held, and the order it had when it joined.
    struct Member {
        RecvFlow* flow { nullptr };
        int32_t savedOrder { 0 };
    };
    struct Barrier {
        int32_t flowCount { 0 };
        std::vector<Member> members;
    };

    static void releaseMember(Member& member);
    static void releaseAll(Barrier& barrier);

    std::map<uint64_t, Barrier> m_barriers;
};

} // namespace peer
