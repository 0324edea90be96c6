/*
 * Passes transfer records from sending to receiving threads through one queue, with the state, the
 * queue and the listener list guarded by the monitor of m_waiters. Blocked senders and receivers
 * wait on that same wait queue, so a send, a receive or a close wakes them all and each rechecks
 * its own condition. State only moves forward, from open through closing to closed, or straight to
 * closed when nothing is queued.
 */
#include "player/workers/SharedChannel.h"

#include <algorithm>
#include <atomic>

namespace player {

using pondrak::FixedHeapRef;
using pondrak::Isolate;
using pondrak::MonitorLocker;
using pondrak::TransferRecord;
using pondrak::WaiterNode;
using pondrak::WaitScope;

namespace {

// The process-wide channel counter.
std::atomic<int32_t> s_nextChannelId { 0 };

} // namespace

const char* channelStateName(ChannelState state)
{
    switch (state) {
    case ChannelState::Open:
        return "open";
    case ChannelState::Closing:
        return "closing";
    case ChannelState::Closed:
        return "closed";
    }
    return "closed";
}

FixedHeapRef<SharedChannel> SharedChannel::create(int32_t senderId, int32_t receiverId)
{
    // fetch_add returns the old value, so the first channel gets id 1.
    return FixedHeapRef<SharedChannel>(new SharedChannel(s_nextChannelId.fetch_add(1) + 1, senderId, receiverId));
}

SharedChannel::SharedChannel(int32_t id, int32_t senderId, int32_t receiverId)
    : m_id(id)
    , m_senderId(senderId)
    , m_receiverId(receiverId)
{
}

SharedChannel::~SharedChannel() = default;

ChannelState SharedChannel::state()
{
    MonitorLocker locker(m_waiters.monitor());
    return m_state;
}

bool SharedChannel::messageAvailable()
{
    MonitorLocker locker(m_waiters.monitor());
    return !m_queue.isEmpty();
}

int32_t SharedChannel::queueLength()
{
    MonitorLocker locker(m_waiters.monitor());
    return m_queue.count();
}

SharedChannel::SendOutcome SharedChannel::send(TransferRecord* message, int32_t queueLimit, Isolate* waiter)
{
    WaiterNode node;
    WaitScope scope(node, m_waiters, waiter);
    if (queueLimit > 0) {
        // With a limit of 2, a third send waits here until a receive brings the count down to 1.
        while (m_queue.count() >= queueLimit && m_state == ChannelState::Open && !scope.interrupted())
            scope.wait(-1);
        // An interrupted sender gives up even if room has appeared, and the caller still owns the
        // record.
        if (scope.interrupted())
            return SendOutcome::NotSent;
    }
    // A channel that is closing or closed takes no more messages: the receiver would never be
    // asked for them.
    if (m_state != ChannelState::Open || !m_queue.push(message))
        return SendOutcome::NotSent;
    for (auto listener = m_listeners.rbegin(); listener != m_listeners.rend(); ++listener)
        (*listener)->channelMessageArrived();
    m_waiters.notifyAll();
    if (queueLimit != 0)
        return SendOutcome::Delivered;
    // Waits for the whole queue to empty, not just for this message to be taken. The record
    // already belongs to the channel, so NotDelivered leaves it queued.
    while (!m_queue.isEmpty() && m_state == ChannelState::Open && !scope.interrupted())
        scope.wait(-1);
    return m_queue.isEmpty() ? SendOutcome::Delivered : SendOutcome::NotDelivered;
}

TransferRecord* SharedChannel::receive(bool block, Isolate* waiter)
{
    WaiterNode node;
    WaitScope scope(node, m_waiters, waiter);
    // A non-empty queue skips the state check, which lets a closing channel still be drained.
    if (m_queue.isEmpty()) {
        if (!block)
            return nullptr;
        // A close that came before this receive started waiting must not leave it waiting for
        // ever: the state is checked under the lock before each wait.
        while (m_queue.isEmpty() && m_state == ChannelState::Open && !scope.interrupted())
            scope.wait(-1);
        if (scope.interrupted() || m_state != ChannelState::Open || m_queue.isEmpty())
            return nullptr;
    }
    TransferRecord* message = nullptr;
    m_queue.pop(message);
    // With two messages queued at the close, the first receive leaves the channel closing and the
    // second closes it.
    if (m_state == ChannelState::Closing && m_queue.isEmpty())
        setStateLocked(ChannelState::Closed);
    m_waiters.notifyAll();
    return message;
}

void SharedChannel::close()
{
    MonitorLocker locker(m_waiters.monitor());
    if (m_state == ChannelState::Open)
        setStateLocked(m_queue.isEmpty() ? ChannelState::Closed : ChannelState::Closing);
    m_waiters.notifyAll();
}

void SharedChannel::setStateLocked(ChannelState state)
{
    m_state = state;
    // Runs with the monitor held while iterating the vector, so a callback must not add or remove
    // listeners.
    for (auto listener = m_listeners.rbegin(); listener != m_listeners.rend(); ++listener)
        (*listener)->channelStateChanged(state);
}

void SharedChannel::addListener(ChannelListener* listener)
{
    MonitorLocker locker(m_waiters.monitor());
    // The pointer is not owned: a listener must be removed before it is destroyed.
    m_listeners.push_back(listener);
}

void SharedChannel::removeListener(ChannelListener* listener)
{
    MonitorLocker locker(m_waiters.monitor());
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

} // namespace player
