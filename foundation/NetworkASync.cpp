/*
 * Keeps asynchronous operations in a linked list under one lock and looks after their
 * cancellation, message delivery and deletion. An operation joins the list in its constructor and
 * gets an id, by which the registry can later tell whether it still exists and may be posted to.
 * Cancelling only marks an operation and notifies it; purge deletes it once isFinished agrees. A
 * player on its way out goes through shutdownPlayer, which aborts busy workers, flushes messages,
 * stops and waits for operations, and then purges, in that order.
 */
#include "foundation/NetworkASync.h"

#include <atomic>
#include <vector>

namespace {

// The top bit of a pointer-sized integer, bit 63 where pointers have 8 bytes. Flipping it twice
// gives the pointer back, and this bit alone stands for null, which is the constructor's starting
// value.
constexpr uintptr_t kHiddenPointerBit = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);
constexpr double kShutdownDeadlineMs = 60000;
constexpr int kShutdownPollMs = 20;

std::atomic<ASyncManager*> s_processManager { nullptr };

} // namespace

// --- Operations

NetworkASync::NetworkASync(ASyncPlayer* player)
    : m_player(player)
    , m_hasPlayer(player != nullptr)
    , m_hiddenScriptPlayer(kHiddenPointerBit)
{
    // An operation without a player falls back to the process-wide manager; with no manager
    // either, it stays out of the list and gets no id here.
    ASyncManager* manager = player ? player->asyncManager() : ASyncManager::processManager();
    if (manager)
        manager->registerOperation(this);
}

void NetworkASync::cancel()
{
    m_cancelled = true;
    onCancel();
}

// Takes ownership of the message: it is either handed to a player's queue or deleted. The player
// argument takes precedence over the operation's own player.
void NetworkASync::postMessage(NetworkASyncMessageImpl* message, ASyncPlayer* player)
{
    if (m_cancelled) {
        delete message;
        return;
    }
    message->next = nullptr;
    message->asyncId = m_id;
    ASyncPlayer* target = player ? player : m_player;
    if (!target) {
        delete message;
        return;
    }
    target->enqueueASyncMessage(message);
}

ScriptPlayer* NetworkASync::scriptPlayer() const
{
    return reinterpret_cast<ScriptPlayer*>(m_hiddenScriptPlayer ^ kHiddenPointerBit);
}

void NetworkASync::setScriptPlayer(ScriptPlayer* scriptPlayer)
{
    m_hiddenScriptPlayer = reinterpret_cast<uintptr_t>(scriptPlayer) ^ kHiddenPointerBit;
}

// --- Registry

ASyncManager::ASyncManager() = default;

ASyncManager::~ASyncManager()
{
    // purge locks m_lock, so the mutex can only be destroyed after it.
    purge(nullptr);
    m_lock.destroyMutex();
}

ASyncManager* ASyncManager::processManager()
{
    return s_processManager;
}

void ASyncManager::setProcessManager(ASyncManager* manager)
{
    s_processManager = manager;
}

void ASyncManager::registerOperation(NetworkASync* operation)
{
    {
        CriticalSectionLocker locker(m_lock);
        operation->m_id = ++m_lastId;
    }
    CriticalSectionLocker locker(m_lock);
    // New operations go to the front, so walks run from newest to oldest. The id is already set,
    // so no walk under the lock meets an operation without one.
    operation->m_next = m_head;
    m_head = operation;
}

// The caller must hold m_lock. Cancelled operations are found too; findById and findCancelled each
// filter out one kind.
NetworkASync* ASyncManager::findLocked(int64_t id)
{
    for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
        if (operation->m_id == id)
            return operation;
    }
    return nullptr;
}

NetworkASync* ASyncManager::findById(int64_t id)
{
    CriticalSectionLocker locker(m_lock);
    NetworkASync* operation = findLocked(id);
    return operation && !operation->m_cancelled ? operation : nullptr;
}

NetworkASync* ASyncManager::findCancelled(int64_t id)
{
    CriticalSectionLocker locker(m_lock);
    NetworkASync* operation = findLocked(id);
    return operation && operation->m_cancelled ? operation : nullptr;
}

void ASyncManager::postMessageById(
    NetworkASync* operation, NetworkASyncMessageImpl* message, ASyncPlayer* player, int64_t id)
{
    // The id is looked up before the operation pointer is used, because purge may have deleted the
    // operation by then. Holding the lock across both steps keeps purge out between them, and as
    // findById locks again, m_lock has to allow nested locking by one thread.
    CriticalSectionLocker locker(m_lock);
    if (findById(id)) {
        operation->postMessage(message, player);
        return;
    }
    delete message;
}

void ASyncManager::cancelAll()
{
    CriticalSectionLocker locker(m_lock);
    for (NetworkASync* operation = m_head; operation; operation = operation->m_next)
        operation->cancel();
}

void ASyncManager::purge(ASyncPlayer* player)
{
    CriticalSectionLocker locker(m_lock);
    NetworkASync* previous = nullptr;
    NetworkASync* operation = m_head;
    while (operation) {
        NetworkASync* next = operation->m_next;
        bool finished = operation->isFinished();
        // With a null player every finished operation goes. Otherwise purge(A) deletes the
        // finished operations of A and those without a player, but leaves the ones of B.
        if (finished && (!operation->m_player || !player || operation->m_player == player)) {
            (previous ? previous->m_next : m_head) = next;
            delete operation;
            operation = next;
            continue;
        }
        // Unfinished operations without a player are passed over; the rest stay, and the
        // loads of a player on its way out are shut down.
        ASyncPlayer* owner = operation->m_player;
        if (owner && (owner->isBeingDestroyed() || owner->isTerminating())) {
            if (ASyncURLStream* stream = operation->getStream())
                stream->shutdown(0);
        }
        previous = operation;
        operation = next;
    }
}

// Stops an operation of a player that is shutting down: its load is closed and it is
// cancelled.
void ASyncManager::stopOperation(NetworkASync* operation)
{
    if (ASyncURLStream* stream = operation->getStream()) {
        if (ASyncLoaderLink* loader = stream->loaderLink())
            loader->stop();
    }
    operation->cancel();
}

void ASyncManager::shutdownPlayer(ASyncPlayer* player)
{
    // Waits for any current holder; the walk itself runs without the lock, on the main
    // thread, after the player's operations have been told to stop.
    {
        CriticalSectionLocker locker(m_lock);
    }
    // A cleared m_active marks an operation whose worker is still using it. Without any such
    // operation, stopping each one is enough and the waiting loop is skipped.
    bool anyBusy = false;
    for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
        if (operation->m_player == player && !operation->m_active) {
            operation->abort();
            anyBusy = true;
        }
    }
    player->flushASyncMessages();

    if (!anyBusy) {
        for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
            if (operation->m_player == player && !operation->m_cancelled)
                stopOperation(operation);
        }
    } else {
        // The time left is worked out again after each pass: if the first pass and its pause take
        // 500 ms, the next has 59500 ms. An operation that was cancelled earlier but is still busy
        // keeps its player, so later passes go on waiting for it until its worker ends or the time
        // runs out.
        double deadline = player->asyncClockMillis() + kShutdownDeadlineMs;
        double remaining = kShutdownDeadlineMs;
        while (remaining > 0) {
            bool waited = false;
            for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
                if (operation->m_player != player)
                    continue;
                if (!operation->m_cancelled) {
                    stopOperation(operation);
                    // Later passes no longer count it as the player's.
                    operation->m_player = nullptr;
                }
                if (!operation->m_active) {
                    operation->waitIdle(int(remaining), int(kShutdownDeadlineMs));
                    waited = true;
                }
            }
            if (!waited)
                break;
            sleepMilliseconds(kShutdownPollMs);
            remaining = deadline - player->asyncClockMillis();
        }
    }
    // This also picks up operations detached in the loop above, since purge accepts finished ones
    // without a player.
    purge(player);
}

void ASyncManager::stopOperationsOf(ScriptPlayer* scriptPlayer, bool includeOwned)
{
    std::vector<ASyncLoaderLink*> loaders;
    std::vector<ASyncStreamBase*> streams;
    {
        CriticalSectionLocker locker(m_lock);
        for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
            ASyncURLStream* stream = operation->getStream();
            ASyncLoaderLink* loader = stream ? stream->loaderLink() : nullptr;
            if (loader && loader->movie() == scriptPlayer) {
                loaders.push_back(loader);
                // A loader match settles this operation, so its stream is not collected for a
                // second stop.
                continue;
            }
            if (includeOwned && operation->scriptPlayer() == scriptPlayer) {
                if (ASyncStreamBase* base = operation->getStreamBase())
                    streams.push_back(base);
            }
        }
    }
    // Stopping may call back into the registry, so it happens after the lock is released.
    for (ASyncLoaderLink* loader : loaders)
        loader->stop();
    for (ASyncStreamBase* stream : streams)
        stream->stopStream();
}

void ASyncManager::stopPendingLoads(ASyncPlayer* player)
{
    // The iterator holds the registry lock until this function returns, so other threads cannot
    // change the list during the walk.
    Iterator iterator(*this, player);
    while (NetworkASync* operation = iterator.next()) {
        ASyncURLStream* stream = operation->getStream();
        ASyncLoaderLink* loader = stream ? stream->loaderLink() : nullptr;
        if (loader && !loader->isLoadComplete())
            loader->stop();
    }
}

ASyncManager::Iterator::Iterator(ASyncManager& manager, ASyncPlayer* player)
    : m_locker(manager.m_lock)
    , m_next(manager.m_head)
    , m_player(player)
{
}

NetworkASync* ASyncManager::Iterator::next()
{
    while (m_next) {
        NetworkASync* operation = m_next;
        // Moved on before returning, so the walk no longer depends on the operation handed out.
        m_next = operation->m_next;
        if (!m_player || operation->m_player == m_player)
            return operation;
    }
    return nullptr;
}
