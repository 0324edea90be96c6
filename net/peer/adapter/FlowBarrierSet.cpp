/*
 * Keeps flows waiting at numbered barriers. A join retains the flow, notes its receive order and
 * holds it if it was in sequence; the join that fills the count restores and releases every
 * member. Destroying the set does the same for barriers still short of their count, so none of its
 * flows stays retained.
 */
#include "net/peer/adapter/FlowBarrierSet.h"

#include "net/peer/engine/RecvFlow.h"

namespace peer {

FlowBarrierSet::~FlowBarrierSet()
{
    for (auto& [number, barrier] : m_barriers)
        releaseAll(barrier);
}

void FlowBarrierSet::releaseMember(Member& member)
{
    RecvFlow* flow = member.flow;
    if (!flow)
        return;
    member.flow = nullptr;
    // An order set by other code since the join is no longer Held and is left alone.
    if (flow->receiveOrder() == ReceiveOrder::Held)
        flow->setReceiveOrder(ReceiveOrder(member.savedOrder));
    RefCounted::release(flow);
}

void FlowBarrierSet::releaseAll(Barrier& barrier)
{
    // Later joins first: a flow that joined twice ends with the order of its first join.
    while (!barrier.members.empty()) {
        Member member = barrier.members.back();
        barrier.members.pop_back();
        releaseMember(member);
    }
}

bool FlowBarrierSet::join(RecvFlow* flow, uint64_t barrierNumber, int32_t flowCount)
{
    if (!flow)
        return false;
    auto found = m_barriers.find(barrierNumber);
    if (found == m_barriers.end())
        found = m_barriers.emplace(barrierNumber, Barrier { flowCount, {} }).first;
    Barrier& barrier = found->second;
    Member member;
    member.flow = flow;
    member.savedOrder = int32_t(flow->receiveOrder());
    RefCounted::retain(flow);
    if (flow->receiveOrder() == ReceiveOrder::InSequence)
        flow->setReceiveOrder(ReceiveOrder::Held);
    barrier.members.push_back(member);
    // A count of one or less is met by the first join. The erased number can then start a new
    // barrier with another count.
    if (int64_t(barrier.members.size()) >= int64_t(barrier.flowCount)) {
        releaseAll(barrier);
        m_barriers.erase(found);
    }
    return true;
}

} // namespace peer
