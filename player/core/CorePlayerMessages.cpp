#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerPlatform.h"

namespace player {

// Producers on any thread hold the lock only to link a message; only the move from an
// empty queue to a non-empty one asks the main thread for a turn, so one request is
// outstanding per batch. Once linked, the message belongs to the drain, which may deliver
// and delete it before the lock is even released here: its id is read before.
void CorePlayer::enqueueASyncMessage(foundation::NetworkASyncMessageImpl* message)
{
    int64_t asyncId = message->asyncId;
    if (!m_messages.push(message))
        return;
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

void CorePlayer::processASyncMessages(int32_t budgetMillis)
{
    int32_t start = getTimer();
    int32_t elapsed = 0;
    bool firstPass = true;
    while (true) {
        bool askForTurn = false;
        foundation::NetworkASyncMessageImpl* message = m_messages.take(firstPass, elapsed > budgetMillis, askForTurn);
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

// Runs on the main thread after the player's operations were cancelled: only messages of
// other players' live operations stay.
void CorePlayer::filterASyncMessagesForShutdown()
{
    foundation::ASyncManager* manager = m_globals.asyncManager();
    m_messages.filter([&](foundation::NetworkASyncMessageImpl& message) {
        foundation::NetworkASync* operation = manager ? manager->findById(message.asyncId) : nullptr;
        return operation && operation->player() != asyncHandle() && !operation->isCancelled();
    });
}

size_t CorePlayer::queuedMessageCount()
{
    return m_messages.count();
}

} // namespace player
