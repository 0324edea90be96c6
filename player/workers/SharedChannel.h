#pragma once

// The channel behind MessageChannel objects: one per Worker.createMessageChannel call, shared
// by every worker that holds it (its script objects, messages in transit) through an atomic
// count. Every field is read and written under the channel's monitor, taken so that a worker
// blocked on it stands at a safepoint; sends and receives block on it without a timeout and
// end when the channel changes, or when the waiting worker is being terminated.
//
// The channel knows nothing of scripts: a message is a transfer record made by the sending
// worker before it calls send, and turned back into a value by the receiving worker after
// receive returned it.

#include "vm/threads/ChannelQueue.h"
#include "vm/threads/FixedHeapRef.h"
#include "vm/threads/WaitQueue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pondrak {
class Isolate;
}

namespace player {

enum class ChannelState : int32_t { Open = 0, Closing = 1, Closed = 2 };
// "open", "closing", "closed".
const char* channelStateName(ChannelState state);

// Told of a channel's changes on the thread that made them, under the channel's monitor: a
// listener only posts a notice to its worker's player.
class ChannelListener {
public:
    virtual void channelStateChanged(ChannelState state) = 0;
    virtual void channelMessageArrived() = 0;

protected:
    ~ChannelListener() = default;
};

class SharedChannel : public pondrak::FixedHeapRCObject {
public:
    // Isolate ids of the two ends; 0 for an end without an isolate.
    static pondrak::FixedHeapRef<SharedChannel> create(int32_t senderId, int32_t receiverId);

    int32_t id() const { return m_id; }
    int32_t senderId() const { return m_senderId; }
    int32_t receiverId() const { return m_receiverId; }

    ChannelState state();
    bool messageAvailable();
    int32_t queueLength();

    enum class SendOutcome {
        Delivered,    // queued (and, for a limit of 0, taken by the receiver)
        NotSent,      // the channel stopped being open, or the wait was interrupted, first
        NotDelivered, // queued, but the channel closed or the wait was interrupted before it was taken
    };
    // Queues the record (the channel takes it when the outcome is not NotSent; otherwise it
    // stays the caller's). A limit above 0 first waits while that many messages are queued; a
    // limit of 0 waits, after queueing, until the queue is empty; below 0 never waits.
    SendOutcome send(pondrak::TransferRecord* message, int32_t queueLimit, pondrak::Isolate* waiter);

    // The oldest message, now the caller's, or null: at once when the queue is empty and
    // `block` is false; otherwise after one wait (null when the wait was interrupted, the
    // channel is no longer open, or the queue is still empty). Taking the last message of a
    // closing channel closes it.
    pondrak::TransferRecord* receive(bool block, pondrak::Isolate* waiter);

    // An open channel becomes closed when its queue is empty, closing otherwise.
    void close();

    // Listeners are told last registered first.
    void addListener(ChannelListener* listener);
    void removeListener(ChannelListener* listener);

protected:
    ~SharedChannel() override;

private:
    SharedChannel(int32_t id, int32_t senderId, int32_t receiverId);
    void setStateLocked(ChannelState state);

    const int32_t m_id;
    const int32_t m_senderId;
    const int32_t m_receiverId;
    // Its monitor guards everything below.
    pondrak::WaitQueue m_waiters;
    ChannelState m_state { ChannelState::Open };
    pondrak::ChannelQueue m_queue;
    std::vector<ChannelListener*> m_listeners;
};

} // namespace player
