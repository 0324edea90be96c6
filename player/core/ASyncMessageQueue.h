#pragma once

// The player's queue of asynchronous messages: producers on any thread link messages at its
// end; the player's thread drains it. Only the move from empty to non-empty asks the player's
// thread for a turn, so one request is outstanding per batch. Small and free of the player on
// purpose, so that its locking is tested on its own under the thread sanitizer.

#include "foundation/net/NetworkASync.h"

#include <cstddef>
#include <functional>
#include <mutex>

namespace player {

class ASyncMessageQueue {
public:
    ASyncMessageQueue() = default;
    ~ASyncMessageQueue();
    ASyncMessageQueue(const ASyncMessageQueue&) = delete;
    ASyncMessageQueue& operator=(const ASyncMessageQueue&) = delete;

    // Links the message at the end (the queue owns it); true when the queue was empty, so the
    // caller asks the player's thread for a turn.
    bool push(foundation::NetworkASyncMessageImpl* message);

    // The next message of a drain (the caller owns it), or null when the drain must stop: a
    // drain further up the stack owns the queue (a nested drain is refused at its first take),
    // the queue is empty, or the budget is spent. On a stop askForTurn says whether messages
    // are left for a later turn; the drain is over either way.
    foundation::NetworkASyncMessageImpl* take(bool firstPass, bool budgetSpent, bool& askForTurn);

    // Keeps the messages keep answers true for, in order, and deletes the others.
    void filter(const std::function<bool(foundation::NetworkASyncMessageImpl&)>& keep);
    size_t count();

private:
    std::mutex m_lock;
    foundation::NetworkASyncMessageImpl* m_head { nullptr };
    foundation::NetworkASyncMessageImpl* m_tail { nullptr };
    bool m_draining { false };
};

} // namespace player
