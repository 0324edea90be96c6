/*
 * Sends messages through the group's ring, either toward the address nearest a destination or
 * straight to adjacent neighbors, and hands arriving ones to the listener. Both send methods
 * return 0 when a neighbor took the message and -2 when the group is closed or the one chosen
 * neighbor did not take it. A result of -1 means no one qualified or, when sending to all, no one
 * took it. sendToNearest adds 1 for a message that ends at this member.
 */
#include "net/peer/engine/SendFlow.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/support/ObjectSnapshots.h"

namespace peer {

int Group::sendToNearest(const Uint256& destination, const Uint256& rangeStart, const Uint256& rangeEnd, const uint8_t* message,
    uint32_t length, const MessageLimits* limits)
{
    if (m_closed)
        return -2;
    RefPtr<Group> keep = keepAlive(this);
    Uint256 near = nearAddress();
    Uint256 best;
    best.setMax();
    bool self = false;
    if (Uint256::inArc(rangeStart, rangeEnd, destination) && (m_receiveMode == Nearest || Uint256::equals(destination, near))) {
        // This member's own distance becomes the one to beat, so a neighbor at the same distance
        // does not take the message away from it.
        Uint256::ringDistance(destination, near, best);
        self = true;
    }
    RefPtr<GroupNeighbor> chosen;
    for (const RefPtr<GroupNeighbor>& neighbor : ring()) {
        if (!Uint256::inArc(rangeStart, rangeEnd, neighbor->address()))
            continue;
        Uint256 distance;
        Uint256::ringDistance(destination, neighbor->address(), distance);
        // A neighbor without NearestMode can still be chosen, but only when its address is exactly
        // the destination.
        bool nearer = (neighbor->flags() & GroupNeighbor::NearestMode) && Uint256::lessThan(distance, best);
        if (nearer || Uint256::isZero(distance)) {
            chosen = neighbor;
            best.assign(distance);
        }
    }
    // A chosen neighbor goes before local delivery, and a failed send is reported without falling
    // back to this member.
    if (chosen)
        return chosen->sendGroupMessage(message, length, limits) ? 0 : -2;
    if (!self)
        return -1;
    if (m_listener)
        m_listener->onRoutedMessage(this, m_attachment, near, true, message, length);
    return 1;
}

int Group::sendToNeighbor(NeighborChoice which, const uint8_t* message, uint32_t length, const MessageLimits* limits)
{
    if (m_closed)
        return -2;
    RefPtr<Group> keep = keepAlive(this);
    std::vector<RefPtr<GroupNeighbor>> entries = ring();
    if (entries.empty())
        return -1;
    if (which != NeighborChoice::All) {
        GroupNeighbor* neighbor = which == NeighborChoice::Successor ? entries.front().get() : entries.back().get();
        return neighbor->sendGroupMessage(message, length, limits) ? 0 : -2;
    }
    // The |= does not short-circuit, so each neighbor is tried even after one has accepted.
    bool anySent = false;
    for (const RefPtr<GroupNeighbor>& neighbor : entries)
        anySent |= neighbor->sendGroupMessage(message, length, limits);
    return anySent ? 0 : -1;
}

void Group::onGroupMessage(const Uint256& from, const uint8_t* message, uint32_t length)
{
    // The false marks a message that came from a neighbor; sendToNearest passes true for one
    // delivered locally.
    if (m_listener && !m_closed)
        m_listener->onRoutedMessage(this, m_attachment, from, false, message, length);
}

double Group::routingSendRate() const
{
    return sumOverNeighbors(&GroupNeighbor::routingSendRate);
}

double Group::routingReceiveRate() const
{
    return sumOverNeighbors(&GroupNeighbor::routingReceiveRate);
}

} // namespace peer
