#include "player/CTGlobals.h"
#include "player/CorePlayer.h"
#include "player/PlayerPlatform.h"

namespace player {

// Producers on any thread hold the lock only to link a message; only the move from an
// empty queue to a non-empty one asks the main thread for a turn, so one request is
// outstanding per batch. Once linked, the message belongs to the drain, which may deliver
// and delete it before the lock is even released here: its id is read before.
void CorePlayer::enqueueASyncMessage(foundation::NetworkASyncMessageImpl* message)
{
    message->next = nullptr;
    int64_t asyncId = message->asyncId;
    {
        std::lock_guard<std::mutex> guard(m_messageQueueLock);
        if (m_messageHead) {
            m_messageTail->next = message;
            m_messageTail = message;
            return;
        }
        m_messageHead = m_messageTail = message;
    }
    foundation::ASyncManager* manager = m_globals.asyncManager();
    if (manager && manager->findById(asyncId))
        m_platform.requestASyncService(*this);
}

bool CorePlayer::hasLiveOperation()
{
    foundation::ASyncManager* manager = m_globals.asyncManager();
    if (!manager)
        return false;
    foundation::ASyncManager::Iterator operations(*manager, asyncHandle());
    return operations.next() != nullptr;
}

// Takes the next message under the lock, or null when the drain must stop: the queue is
// owned by a drain further up the stack, it is empty, or the budget is spent.
foundation::NetworkASyncMessageImpl* CorePlayer::takeMessage(bool firstPass, int32_t elapsed, int32_t budget, bool& askForTurn)
{
    std::lock_guard<std::mutex> guard(m_messageQueueLock);
    if (firstPass && m_draining)
        return nullptr;
    m_draining = true;
    if (!m_messageHead || elapsed > budget) {
        askForTurn = m_messageHead != nullptr;
        m_draining = false;
        return nullptr;
    }
    foundation::NetworkASyncMessageImpl* message = m_messageHead;
    m_messageHead = message->next;
    if (!m_messageHead)
        m_messageTail = nullptr;
    message->next = nullptr;
    return message;
}

void CorePlayer::processASyncMessages(int32_t budgetMillis)
{
    int32_t start = getTimer();
    int32_t elapsed = 0;
    bool firstPass = true;
    while (true) {
        bool askForTurn = false;
        foundation::NetworkASyncMessageImpl* message = takeMessage(firstPass, elapsed, budgetMillis, askForTurn);
        if (!message) {
            if (askForTurn && hasLiveOperation())
                m_platform.requestASyncService(*this);
            return;
        }
        if (shouldDestroy()) {
            delete message;
            destroySafely();
            return;
        }
        deliverMessage(message);
        elapsed = getTimer() - start;
        firstPass = false;
    }
}

void CorePlayer::deliverMessage(foundation::NetworkASyncMessageImpl* message)
{
    foundation::ASyncManager* manager = m_globals.asyncManager();
    foundation::NetworkASync* operation = manager ? manager->findById(message->asyncId) : nullptr;
    auto* deliverable = dynamic_cast<ASyncMessage*>(message);
    if (operation && deliverable)
        enter([deliverable, operation] { deliverable->deliver(*operation); });
    delete message;
}

void CorePlayer::serviceASyncMessages(int32_t budgetMillis)
{
    if (m_playDepth >= 1)
        return;
    processASyncMessages(budgetMillis);
}

// Runs on the main thread after the player's operations were cancelled; no producer posts
// for them any more, so the queue is filtered without its lock.
void CorePlayer::filterASyncMessagesForShutdown()
{
    m_draining = true;
    foundation::NetworkASyncMessageImpl* message = m_messageHead;
    m_messageHead = m_messageTail = nullptr;
    foundation::ASyncManager* manager = m_globals.asyncManager();
    while (message) {
        foundation::NetworkASyncMessageImpl* next = message->next;
        message->next = nullptr;
        foundation::NetworkASync* operation = manager ? manager->findById(message->asyncId) : nullptr;
        bool keep = operation && operation->player() != asyncHandle() && !operation->isCancelled();
        if (!keep) {
            delete message;
        } else if (m_messageTail) {
            m_messageTail->next = message;
            m_messageTail = message;
        } else {
            m_messageHead = m_messageTail = message;
        }
        message = next;
    }
    m_draining = false;
}

size_t CorePlayer::queuedMessageCount()
{
    std::lock_guard<std::mutex> guard(m_messageQueueLock);
    size_t count = 0;
    for (foundation::NetworkASyncMessageImpl* message = m_messageHead; message; message = message->next)
        ++count;
    return count;
}

} // namespace player
