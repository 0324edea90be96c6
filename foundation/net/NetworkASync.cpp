/*
 * Keeps a linked list of network operations and governs how they are found, cancelled, stopped and
 * deleted. An operation registers in its constructor with its player's manager, or with the
 * process-wide one, and receives its id there. Its messages go to the player services' queue, and
 * the lookups by id under m_lock hold back messages for operations that were cancelled or deleted.
 * Cancelling does not unlink an operation; purge deletes it once it is finished. shutdownPlayer
 * stops a player's operations and waits for them before it purges.
 */
#include "foundation/net/NetworkASync.h"

#include "foundation/net/ConnectionStream.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace foundation {

namespace {

// Flipped in the stored script player pointer, so the raw field never equals the pointer. Null is
// stored as this bit alone, which is why the constructor starts the field with it.
constexpr uintptr_t kHiddenPointerBit = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);
constexpr double kShutdownDeadlineMs = 60000;
constexpr int kShutdownPollMs = 20;

std::atomic<ASyncManager*> s_processManager { nullptr };
std::atomic<ASyncPlayerServices*> s_playerServices { nullptr };

// An operation without a player, or created before services are installed, falls back to the
// process manager, which may be null.
ASyncManager* managerFor(CorePlayer* player)
{
    ASyncPlayerServices* services = s_playerServices;
    if (player && services)
        return services->asyncManager(player);
    return ASyncManager::processManager();
}

} // namespace

void ASyncPlayerServices::install(ASyncPlayerServices* services)
{
    s_playerServices = services;
}

ASyncPlayerServices* ASyncPlayerServices::installed()
{
    return s_playerServices;
}

// --- Operations

NetworkASync::NetworkASync(CorePlayer* player)
    : m_player(player)
    , m_hasPlayer(player != nullptr)
    , m_hiddenScriptPlayer(kHiddenPointerBit)
{
    // Without a manager the operation is in no list, so no purge will delete it.
    if (ASyncManager* manager = managerFor(player))
        manager->registerOperation(this);
}

void NetworkASync::cancel()
{
    // Set before onCancel, so a message posted from inside that callback is deleted and not
    // queued.
    m_cancelled = true;
    onCancel();
}

// Takes ownership of the message on every path: it is either deleted here or handed to the
// services' queue. A non-null player overrides the operation's own as the target.
void NetworkASync::postMessage(NetworkASyncMessageImpl* message, CorePlayer* player)
{
    if (m_cancelled) {
        delete message;
        return;
    }
    message->next = nullptr;
    message->asyncId = m_id;
    CorePlayer* target = player ? player : m_player;
    ASyncPlayerServices* services = s_playerServices;
    if (!target || !services) {
        delete message;
        return;
    }
    services->enqueueASyncMessage(target, message);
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
    // Takes the lock, so it has to come before the mutex is destroyed.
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

// The id is assigned before the operation is linked, so a walk under the lock never meets one
// without an id. New operations go to the head, which makes walks run roughly from newest to
// oldest.
void ASyncManager::registerOperation(NetworkASync* operation)
{
    {
        CriticalSectionLocker locker(m_lock);
        operation->m_id = ++m_lastId;
    }
    CriticalSectionLocker locker(m_lock);
    operation->m_next = m_head;
    m_head = operation;
}

NetworkASync* ASyncManager::findLocked(int64_t id)
{
    for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
        if (operation->m_id == id)
            return operation;
    }
    return nullptr;
}

// The lock is released on return, so a caller that needs the pointer to stay valid must hold
// m_lock around both the lookup and the use, as postToLiveOperation does. That nests the lock,
// which must therefore be recursive.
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
    NetworkASync* operation, NetworkASyncMessageImpl* message, CorePlayer* player, int64_t id)
{
    CriticalSectionLocker locker(m_lock);
    // operation may already have been deleted, so it is touched only once its id is found live.
    // The message goes to operation and not to the lookup's result, so pointer and id must belong
    // together.
    if (findById(id)) {
        operation->postMessage(message, player);
        return;
    }
    delete message;
}

void ASyncManager::postToLiveOperation(int64_t id, NetworkASyncMessageImpl* message)
{
    CriticalSectionLocker locker(m_lock);
    // Holding the lock from lookup to post keeps purge on another thread from deleting the
    // operation in between.
    if (NetworkASync* operation = findById(id)) {
        operation->postMessage(message);
        return;
    }
    delete message;
}

void ASyncManager::cancelAll()
{
    // onCancel runs under the lock, and it must not delete its operation, because the walk reads
    // m_next afterwards.
    CriticalSectionLocker locker(m_lock);
    for (NetworkASync* operation = m_head; operation; operation = operation->m_next)
        operation->cancel();
}

// A null player matches every operation. Finished operations that have no player are deleted
// whichever player is passed.
void ASyncManager::purge(CorePlayer* player)
{
    CriticalSectionLocker locker(m_lock);
    NetworkASync* previous = nullptr;
    NetworkASync* operation = m_head;
    while (operation) {
        // Read first, because the operation may be deleted below. After a deletion previous stays
        // where it is, since it now links to next.
        NetworkASync* next = operation->m_next;
        bool finished = operation->isFinished();
        if (finished && (!operation->m_player || !player || operation->m_player == player)) {
            (previous ? previous->m_next : m_head) = next;
            delete operation;
            operation = next;
            continue;
        }
        // Unfinished operations without a player are passed over; the rest stay, and the
        // loads of a player on its way out are shut down.
        CorePlayer* owner = operation->m_player;
        ASyncPlayerServices* services = s_playerServices;
        // This looks at each remaining operation's own player, not just the one passed in.
        if (owner && services && (services->isBeingDestroyed(owner) || services->isTerminating(owner))) {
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

// Here a false m_active marks an operation as busy: it is aborted first and waited for later. With
// none busy, the operations are just stopped; otherwise they are stopped and waited for until the
// deadline. Whatever is finished by then is purged at the end.
void ASyncManager::shutdownPlayer(CorePlayer* player)
{
    ASyncPlayerServices* services = s_playerServices;
    // Waits for any current holder; the walk itself runs without the lock, on the main
    // thread, after the player's operations have been told to stop.
    {
        CriticalSectionLocker locker(m_lock);
    }
    bool anyBusy = false;
    for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
        if (operation->m_player == player && !operation->m_active) {
            operation->abort();
            anyBusy = true;
        }
    }
    // Comes after the aborts, so that messages they post are already queued.
    if (services)
        services->flushASyncMessages(player);

    if (!anyBusy) {
        for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
            if (operation->m_player == player && !operation->m_cancelled)
                stopOperation(operation);
        }
    } else {
        // Only differences between readings are used, so it does not matter that the two clocks
        // have different origins.
        auto clock = [&] {
            if (services)
                return services->clockMillis(player);
            auto now = std::chrono::steady_clock::now().time_since_epoch();
            return double(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
        };
        // With a clock reading of 5000 the deadline is 65000, and at 25000 there are 40000 ms
        // remaining.
        double deadline = clock() + kShutdownDeadlineMs;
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
            // A pass that waited for nothing means no busy operation is left, so the rest of the
            // minute is not spent.
            if (!waited)
                break;
            sleepMilliseconds(kShutdownPollMs);
            remaining = deadline - clock();
        }
    }
    purge(player);
}

// Collects loaders playing into the script player and, with includeOwned, connection streams that
// belong to it. An operation matched by its loader is not collected a second time as a stream.
void ASyncManager::stopOperationsOf(ScriptPlayer* scriptPlayer, bool includeOwned)
{
    std::vector<ASyncLoaderLink*> loaders;
    std::vector<ConnectionStream*> streams;
    {
        CriticalSectionLocker locker(m_lock);
        for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
            ASyncURLStream* stream = operation->getStream();
            ASyncLoaderLink* loader = stream ? stream->loaderLink() : nullptr;
            if (loader && loader->movie() == scriptPlayer) {
                loaders.push_back(loader);
                continue;
            }
            if (includeOwned && operation->scriptPlayer() == scriptPlayer) {
                if (ConnectionStream* base = operation->getStreamBase())
                    streams.push_back(base);
            }
        }
    }
    // Stopping may call back into the registry, so it happens after the lock is released.
    for (ASyncLoaderLink* loader : loaders)
        loader->stop();
    // Scripts of an unloaded movie hear nothing of the close.
    for (ConnectionStream* stream : streams)
        stream->setState(ConnectionStream::Closed, true);
}

void ASyncManager::stopPendingLoads(CorePlayer* player)
{
    // The iterator holds the lock for the whole walk, so stop runs under it here, and calls it
    // makes back into the registry on this thread nest the lock.
    Iterator iterator(*this, player);
    while (NetworkASync* operation = iterator.next()) {
        ASyncURLStream* stream = operation->getStream();
        ASyncLoaderLink* loader = stream ? stream->loaderLink() : nullptr;
        if (loader && !loader->isLoadComplete())
            loader->stop();
    }
}

// Members are initialised in the order the class declares them, so m_locker must be declared
// before m_next for the head to be read under the lock.
ASyncManager::Iterator::Iterator(ASyncManager& manager, CorePlayer* player)
    : m_locker(manager.m_lock)
    , m_next(manager.m_head)
    , m_player(player)
{
}

NetworkASync* ASyncManager::Iterator::next()
{
    while (m_next) {
        NetworkASync* operation = m_next;
        // Advanced before returning, so the caller may remove the operation it was given, but not
        // the one after it.
        m_next = operation->m_next;
        if (!m_player || operation->m_player == m_player)
            return operation;
    }
    return nullptr;
}

} // namespace foundation
