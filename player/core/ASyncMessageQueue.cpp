/*
 * A first-in, first-out list linked through the messages' own next pointers and guarded by one
 * mutex. Producers push, one drain at a time takes, and filter drops unwanted messages without
 * holding the lock while it decides.
 */
#include "player/core/ASyncMessageQueue.h"

namespace player {

ASyncMessageQueue::~ASyncMessageQueue()
{
    // Takes no lock, so no other thread may still be using the queue here.
    while (foundation::NetworkASyncMessageImpl* message = m_head) {
        m_head = message->next;
        delete message;
    }
}

bool ASyncMessageQueue::push(foundation::NetworkASyncMessageImpl* message)
{
    message->next = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_head) {
        m_tail->next = message;
        m_tail = message;
        return false;
    }
    m_head = m_tail = message;
    return true;
}

foundation::NetworkASyncMessageImpl* ASyncMessageQueue::take(bool firstPass, bool budgetSpent, bool& askForTurn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    askForTurn = false;
    // The refusal leaves m_draining set, because the flag belongs to the outer drain.
    if (firstPass && m_draining)
        return nullptr;
    m_draining = true;
    // Only this exit clears m_draining, so a drain has to keep taking until it gets null;
    // otherwise the next drain is refused at its first take.
    if (!m_head || budgetSpent) {
        askForTurn = m_head != nullptr;
        m_draining = false;
        return nullptr;
    }
    foundation::NetworkASyncMessageImpl* message = m_head;
    m_head = message->next;
    if (!m_head)
        m_tail = nullptr;
    message->next = nullptr;
    return message;
}

void ASyncMessageQueue::filter(const std::function<bool(foundation::NetworkASyncMessageImpl&)>& keep)
{
    foundation::NetworkASyncMessageImpl* message = nullptr;
    {
        // The whole list is detached under the lock, so keep and the destructors may post messages
        // without a deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        message = m_head;
        m_head = m_tail = nullptr;
    }
    // The kept messages go back in order; a message that producers posted meanwhile stays
    // behind them, so each producer's order holds.
    foundation::NetworkASyncMessageImpl* keptHead = nullptr;
    foundation::NetworkASyncMessageImpl* keptTail = nullptr;
    while (message) {
        foundation::NetworkASyncMessageImpl* next = message->next;
        message->next = nullptr;
        if (!keep(*message)) {
            delete message;
        } else if (keptTail) {
            keptTail->next = message;
            keptTail = message;
        } else {
            keptHead = keptTail = message;
        }
        message = next;
    }
    if (!keptHead)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // With A and B kept and C posted meanwhile, the queue becomes A, B, C.
    keptTail->next = m_head;
    if (!m_head)
        m_tail = keptTail;
    m_head = keptHead;
}

size_t ASyncMessageQueue::count()
{
    std::lock_guard<std::mutex> guard(m_lock);
    size_t count = 0;
    for (foundation::NetworkASyncMessageImpl* message = m_head; message; message = message->next)
        ++count;
    return count;
}

} // namespace player
