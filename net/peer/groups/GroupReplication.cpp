/*
 * Tracks which numbered objects a group wants, holds and has requested, and passes them between
 * the listener and the ring neighbors. A neighbor's request comes in through serveRequest, waits
 * under a handle in m_pendingRequests and ends in answerRequest, either as data or as a refusal.
 * Fetched objects come in through deliverObject, and failures through fetchFailed. Both ignore an
 * index that is not in m_requested. Adding a range to either m_wanted or m_held takes it out of
 * the other, so the two sets stay disjoint.
 */
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/RangeSet.h"

namespace peer {

// The default is to refuse, because a request stays in m_pendingRequests until something answers
// its handle.
void GroupEventListener::onObjectRequest(Group* group, void*, uint64_t, int32_t handle)
{
    group->denyRequest(handle);
}

bool Group::wantsNoObjects() const
{
    return m_wanted->isEmpty();
}

bool Group::holdsNoObjects() const
{
    return m_held->isEmpty();
}

void Group::updateWanted(uint64_t first, uint64_t last, bool add)
{
    // Both ends are inclusive, so a single object is passed as (index, index) and a reversed range
    // means nothing to do.
    if (last < first)
        return;
    RefPtr<Group> keep = keepAlive(this);
    if (add) {
        m_wanted->add(first, last);
        // The nested call passes add as false and so takes the remove branch, which ends the
        // mutual recursion with updateHeld after one step. Neighbors hear that the range is no
        // longer held before they are asked for it.
        updateHeld(first, last, false);
    } else {
        m_wanted->remove(first, last);
    }
    for (const RefPtr<GroupNeighbor>& neighbor : ring()) {
        neighbor->reevaluateInterest(add);
        neighbor->requestObjects();
    }
}

void Group::updateHeld(uint64_t first, uint64_t last, bool add)
{
    if (last < first)
        return;
    RefPtr<Group> keep = keepAlive(this);
    if (add) {
        m_held->add(first, last);
        updateWanted(first, last, false);
    } else {
        m_held->remove(first, last);
    }
    for (const RefPtr<GroupNeighbor>& neighbor : ring())
        neighbor->announceHave(first, last, add);
}

void Group::serveRequest(ObjectRequest* request)
{
    if (m_closed || !request)
        return;
    RefPtr<ObjectRequest> keep = keepAlive(request);
    // An object that is not held and a list that gives no handle both leave the handle at 0, and
    // both end in the refusal below.
    int32_t handle = m_held->contains(request->index()) ? m_pendingRequests->append(request) : 0;
    if (handle > 0) {
        if (m_listener)
            m_listener->onObjectRequest(this, m_attachment, request->index(), handle);
        else
            denyRequest(handle);
        return;
    }
    request->answered = true;
    request->neighbor()->refuseRequest(request->index());
}

void Group::denyRequest(int32_t handle)
{
    answerRequest(handle, nullptr, 0, true);
}

void Group::writeRequestedObject(int32_t handle, const uint8_t* bytes, uint32_t length)
{
    answerRequest(handle, bytes, length, false);
}

void Group::answerRequest(int32_t handle, const uint8_t* bytes, uint32_t length, bool refuse)
{
    void* item = handle > 0 ? m_pendingRequests->itemAt(handle) : nullptr;
    if (!item)
        return;
    // Take the reference before removeAt, since the list may hold the last one and the request is
    // still used afterwards.
    RefPtr<ObjectRequest> request = keepAlive(itemAs<ObjectRequest>(item));
    m_pendingRequests->removeAt(handle);
    request->answered = true;
    if (refuse)
        request->neighbor()->refuseRequest(request->index());
    else
        request->neighbor()->sendObject(request->index(), bytes, length);
}

void Group::deliverObject(uint64_t index, const uint8_t* bytes, uint32_t length)
{
    // The index leaves m_requested on the first delivery, so a duplicate stops here unless the
    // object was requested again.
    if (m_closed || !m_requested->contains(index))
        return;
    RefPtr<Group> keep = keepAlive(this);
    m_requested->removeValue(index);
    // The object stops being wanted before the listener sees it. A listener that returns false
    // gets it wanted again, which also sets off new requests. Accepting it does not add it to
    // m_held; that takes a separate updateHeld call.
    updateWanted(index, index, false);
    bool accepted = m_listener ? m_listener->onFetchResult(this, m_attachment, index, bytes, length) : true;
    if (!accepted)
        updateWanted(index, index, true);
}

void Group::fetchFailed(uint64_t index, GroupNeighbor* neighbor)
{
    if (m_closed || !m_requested->contains(index))
        return;
    RefPtr<Group> keep = keepAlive(this);
    RefPtr<GroupNeighbor> keepNeighbor = keepAlive(neighbor);
    // The index stays in m_wanted, so it can be requested again.
    m_requested->removeValue(index);
    if (m_listener)
        m_listener->onFetchFailed(this, m_attachment, index);
    // The other neighbors get to ask first and the one that failed asks last, which gives the
    // object a chance to come from elsewhere. With a null neighbor the loop covers the whole ring.
    for (const RefPtr<GroupNeighbor>& other : ring()) {
        if (other.get() != neighbor)
            other->requestObjects();
    }
    if (neighbor)
        neighbor->requestObjects();
}

void Group::refreshAvailability()
{
    if (m_strategy != RarestFirst)
        return;
    uint64_t now = m_instance->now();
    // A zero time stands for no refresh yet, so the first call gets through. Later calls inside
    // the interval keep the old counts.
    if (m_lastAvailabilityRefresh && timeBefore(now, m_lastAvailabilityRefresh + kAvailabilityRefresh))
        return;
    m_availability->clear();
    for (const RefPtr<GroupNeighbor>& neighbor : ring())
        m_availability->addCountedSet(&neighbor->neighborObjects());
    m_lastAvailabilityRefresh = now;
    ++m_availabilityRefreshes;
}

void Group::setReplicationStrategy(uint32_t strategy)
{
    // Set this first: refreshAvailability reads it and does nothing unless it is RarestFirst.
    m_strategy = strategy;
    refreshAvailability();
}

uint64_t Group::chooseObject(const RangeSet& candidates) const
{
    if (m_strategy == HighestFirst)
        return candidates.highest();
    if (m_strategy != RarestFirst)
        return candidates.lowest();
    RefPtr<KeepAliveList> counted = makeRef<KeepAliveList>();
    m_availability->countsOver(&candidates, counted.get());
    const CountedRange* rarest = nullptr;
    for (int32_t handle = counted->next(IndexList::kHead); handle > 0; handle = counted->next(handle)) {
        auto* range = itemAs<CountedRange>(counted->itemAt(handle));
        // The strict comparison keeps the earlier range on a tie. With counts 3, 1 and 1 for
        // ranges starting at 5, 12 and 20, the result is 12.
        if (!rarest || range->count < rarest->count)
            rarest = range;
    }
    return rarest ? rarest->first : candidates.lowest();
}

double Group::replicationSendRate() const
{
    return sumOverNeighbors(&GroupNeighbor::replicationSendRate);
}

double Group::replicationReceiveRate() const
{
    return sumOverNeighbors(&GroupNeighbor::replicationReceiveRate);
}

} // namespace peer
