#pragma once

#include "foundation/threads/PlatformThreads.h"

#include <atomic>
#include <cstdint>

class CorePlayer;
class ScriptPlayer;

namespace foundation {

class ASyncManager;
class ConnectionStream;
class NetworkASync;

// Holds a critical section for its scope; leaving the scope, also by an exception,
// releases the level it entered.
class CriticalSectionLocker {
public:
    explicit CriticalSectionLocker(PlatformCriticalSection& section)
        : m_section(section)
    {
        m_section.enter();
    }
    ~CriticalSectionLocker() { release(); }

    CriticalSectionLocker(const CriticalSectionLocker&) = delete;
    CriticalSectionLocker& operator=(const CriticalSectionLocker&) = delete;

private:
    void release()
    {
        m_section.leaveLevel();
        m_section.unlock();
    }

    PlatformCriticalSection& m_section;
};

// A result a worker thread posts to the main thread for one operation.
class NetworkASyncMessageImpl {
public:
    virtual ~NetworkASyncMessageImpl() = default;

    NetworkASyncMessageImpl* next { nullptr };
    int64_t asyncId { 0 };
};

// What the registry needs of the players its operations serve. The player core installs
// its implementation once; until then operations post nowhere and register with the
// process registry.
class ASyncPlayerServices {
public:
    static void install(ASyncPlayerServices* services);
    static ASyncPlayerServices* installed();

    // Appends the message to the player's queue of asynchronous messages.
    virtual void enqueueASyncMessage(CorePlayer* player, NetworkASyncMessageImpl* message) = 0;
    // Drops the queued messages of operations that are gone, finished or the player's own.
    virtual void flushASyncMessages(CorePlayer* player) = 0;
    virtual bool isBeingDestroyed(CorePlayer* player) = 0;
    virtual bool isTerminating(CorePlayer* player) = 0;
    // The player's millisecond clock.
    virtual double clockMillis(CorePlayer* player) = 0;
    // The registry of the player's process globals.
    virtual ASyncManager* asyncManager(CorePlayer* player) = 0;

protected:
    ~ASyncPlayerServices() = default;
};

// The loader of a URL stream that loads into a movie.
class ASyncLoaderLink {
public:
    virtual ScriptPlayer* movie() = 0;
    virtual bool isLoadComplete() = 0;
    virtual void stop() = 0;

protected:
    ~ASyncLoaderLink() = default;
};

// The URL stream that contains a URL-load operation.
class ASyncURLStream {
public:
    // Null for streams that do not load into a movie.
    virtual ASyncLoaderLink* loaderLink() = 0;
    virtual void shutdown(int reason) = 0;

protected:
    ~ASyncURLStream() = default;
};

// An operation that outlives the call that started it. It registers itself with the
// process registry on construction and stays there until a purge finds it finished; the
// registry deletes it.
class NetworkASync {
public:
    explicit NetworkASync(CorePlayer* player);
    virtual ~NetworkASync() = default;

    NetworkASync(const NetworkASync&) = delete;
    NetworkASync& operator=(const NetworkASync&) = delete;

    virtual bool isFinished() const { return m_active && m_cancelled; }
    virtual void onCancel() { }
    virtual ASyncURLStream* getStream() { return nullptr; }
    // The connection an operation is; unloading its movie closes it.
    virtual ConnectionStream* getStreamBase() { return nullptr; }
    // Asks a busy operation to stop its worker.
    virtual void abort() { }
    // Waits at most remainingMs for the worker to finish.
    virtual void waitIdle(int remainingMs, int totalMs) { }

    void cancel();
    // Queues the message for the main thread unless the operation is cancelled, in which
    // case the message is deleted. A null player means the operation's own.
    void postMessage(NetworkASyncMessageImpl* message, CorePlayer* player = nullptr);

    int64_t id() const { return m_id; }
    bool isActive() const { return m_active; }
    bool isCancelled() const { return m_cancelled; }
    CorePlayer* player() const { return m_player; }
    bool hasPlayer() const { return m_hasPlayer; }
    ScriptPlayer* scriptPlayer() const;
    void setScriptPlayer(ScriptPlayer* scriptPlayer);

protected:
    // A worker thread of the subclass uses the operation while it is not active.
    void setActive(bool active) { m_active = active; }

private:
    friend class ASyncManager;

    // Written by worker threads while the main thread purges, hence atomic.
    std::atomic<bool> m_active { true };
    std::atomic<bool> m_cancelled { false };
    int64_t m_id { 0 };
    NetworkASync* m_next { nullptr };
    CorePlayer* m_player;
    bool m_hasPlayer;
    // Kept with its top bit flipped so that a conservative scan of this object does not
    // take it for a reference; the top bit alone means none.
    uintptr_t m_hiddenScriptPlayer;
};

// The process-wide registry of asynchronous operations.
class ASyncManager {
public:
    ASyncManager();
    ~ASyncManager();

    ASyncManager(const ASyncManager&) = delete;
    ASyncManager& operator=(const ASyncManager&) = delete;

    // The registry operations without a player register with.
    static ASyncManager* processManager();
    static void setProcessManager(ASyncManager* manager);

    NetworkASync* findById(int64_t id);
    NetworkASync* findCancelled(int64_t id);
    // Posts for an operation that may have been deleted meanwhile: only a live one gets
    // the message; otherwise the message is deleted.
    void postMessageById(NetworkASync* operation, NetworkASyncMessageImpl* message, CorePlayer* player, int64_t id);
    // Posts from any thread to the live operation with that id, or deletes the message. The
    // registry's lock is held until the message is linked: a player shutting down cancels its
    // operations and then takes that lock, so it never goes while a post is under way.
    void postToLiveOperation(int64_t id, NetworkASyncMessageImpl* message);
    void cancelAll();
    void purge(CorePlayer* player);
    void shutdownPlayer(CorePlayer* player);
    void stopOperationsOf(ScriptPlayer* scriptPlayer, bool includeOwned);
    void stopPendingLoads(CorePlayer* player);

    // Walks the operations of one player (all for null) under the registry's lock, which
    // it holds for its whole life.
    class Iterator {
    public:
        Iterator(ASyncManager& manager, CorePlayer* player);
        NetworkASync* next();

    private:
        CriticalSectionLocker m_locker;
        NetworkASync* m_next;
        CorePlayer* m_player;
    };

private:
    friend class NetworkASync;

    void registerOperation(NetworkASync* operation);
    NetworkASync* findLocked(int64_t id);
    void stopOperation(NetworkASync* operation);

    NetworkASync* m_head { nullptr };
    PlatformCriticalSection m_lock;
    int32_t m_lastId { 0 };
};

} // namespace foundation
