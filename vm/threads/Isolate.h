#pragma once

// Worker isolates and the aggregate that owns them. An Isolate is one script runtime on a
// thread of its own; the Aggregate hands out ids, keeps the tables of live isolates and of
// their threads, moves each isolate through its states, lets one isolate terminate another,
// waits for all of them at shutdown, and runs tasks at a safepoint of every registered thread.

#include "vm/threads/FixedHeapRef.h"
#include "vm/threads/PlatformThread.h"
#include "vm/threads/Safepoint.h"
#include "vm/threads/TransferRecord.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pondrak {

class Aggregate;
class WaitQueue;

enum class IsolateState : int32_t {
    None = 0,
    New = 1,
    CanStart = 2,
    Starting = 3,
    Running = 4,
    Finishing = 5,
    Terminated = 6,
    Failed = 7,
    Aborted = 8,
    Exception = 9,
};
constexpr int32_t kIsolateStateCount = 10;
// "none", "new", "canstart", ... indexed by state.
const char* isolateStateName(IsolateState state);
// 6, 7 and 9: the states that end an isolate; each is entered at most once.
bool isFinalState(IsolateState state);

class Isolate : public FixedHeapRCObject, public ThreadTask {
public:
    Isolate(int32_t id, int32_t parentId, Aggregate* aggregate);

    int32_t id() const { return m_id; }
    int32_t parentId() const { return m_parentId; }
    bool isPrimordial() const;
    Aggregate* aggregate() const { return m_aggregate; }
    // The state, read without the aggregate lock (Aggregate::queryIsolateState takes it).
    IsolateState state() const { return m_state.load(std::memory_order_acquire); }
    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }
    bool isInterrupted() const { return m_interrupted.load(std::memory_order_acquire); }
    virtual bool hasEnded() const { return int32_t(state()) > int32_t(IsolateState::Finishing); }

    // The text of the exception that ended the isolate in state 9.
    void setUncaughtError(std::string text);
    std::string uncaughtError();

    // The worker's code: a copy of the bytes.
    void setCode(const uint8_t* bytes, size_t length);
    const std::vector<uint8_t>& code() const { return m_code; }

    // The script core bound to the isolate: its identity and its interrupt words.
    const void* core() const { return m_core.load(std::memory_order_acquire); }
    volatile int32_t* interruptWord() const { return m_interruptWord.load(std::memory_order_acquire); }
    void bindCoreUnlocked(const void* core, volatile int32_t* interruptWord, volatile int32_t* pendingWord);

    // Interruption: markInterrupted then wakeWaiters make a terminating isolate leave any wait.
    void markInterrupted();
    void wakeWaiters();
    // Interrupts the running code (the external interrupt on the bound core's word).
    virtual void interruptCode();
    // Empties the shared properties and wakes the waiters of the queue the isolate is blocked on.
    virtual void stop();

    // Shared properties, keyed by UTF-8 bytes; a null record only removes the key.
    void setSharedProperty(const std::string& key, TransferRecord* record);
    // Runs use with the record under the key (or null) while the table is locked.
    void withSharedProperty(const std::string& key, const std::function<void(TransferRecord*)>& use);
    // For callers that must hold the lock without a destructor on their stack (script errors
    // unwind without running them): lock, look up, unlock.
    WaitNotifyMonitor& sharedPropertyLock() { return m_sharedPropertyLock; }
    TransferRecord* findSharedPropertyLocked(const std::string& key);

    // The thread body: the isolate ends in state 6 when it was interrupted before it ran.
    void runThread() override;

protected:
    ~Isolate() override;
    // What the thread runs once the isolate is starting (the engine's isolate builds its core).
    virtual void runWorker() { }
    virtual void stateChanged(IsolateState) { }

private:
    friend class Aggregate;
    friend class WaitScope;

    std::vector<uint8_t> m_code;
    int32_t m_id;
    std::atomic<int32_t> m_parentId;
    WaitNotifyMonitor m_sharedPropertyLock;
    std::unordered_map<std::string, std::unique_ptr<TransferRecord>> m_sharedProperties;
    std::atomic<const void*> m_core { nullptr };
    std::atomic<volatile int32_t*> m_interruptWord { nullptr };
    std::atomic<volatile int32_t*> m_pendingWord { nullptr };
    WaitQueue* m_blockedOn { nullptr };
    WaitNotifyMonitor m_waitLock;
    FixedHeapRef<Aggregate> m_aggregateRef;
    Aggregate* m_aggregate;
    std::atomic<IsolateState> m_state { IsolateState::New };
    std::atomic<bool> m_failed { false };
    std::atomic<bool> m_interrupted { false };
    std::mutex m_errorLock;
    std::string m_uncaughtError;
};

// Isolate ids: increasing from 1; once the counter reaches 2147483647 it wraps for good and each
// id is the first free one from the counter upwards.
class IsolateRegistry {
public:
    template <typename IsUsed> int32_t allocateId(IsUsed isUsed)
    {
        if (!m_wrapped && m_nextId == INT32_MAX) {
            m_wrapped = true;
            m_nextId = 1;
        }
        if (!m_wrapped)
            return m_nextId++;
        for (;;) {
            int32_t id = m_nextId;
            m_nextId = m_nextId == INT32_MAX - 1 ? 1 : m_nextId + 1;
            if (!isUsed(id))
                return id;
        }
    }
    void setNextIdForTesting(int32_t id) { m_nextId = id; }
    bool isWrapped() const { return m_wrapped; }

private:
    int32_t m_nextId { 1 };
    bool m_wrapped { false };
};

class Aggregate : public FixedHeapRCObject {
public:
    enum class ExitRequest : uint8_t {
        Refused,        // no such isolate, never started or already ended
        Terminated,     // a running isolate was told to end
        TerminateSelf,  // the caller terminates its own isolate: it raises the termination error
    };

    Aggregate();

    FixedHeapRef<Isolate> newIsolate(Isolate* parent);
    bool spawnIsolateThread(Isolate* isolate);
    void setIsolateState(Isolate* isolate, IsolateState state);
    IsolateState queryIsolateState(Isolate* isolate);
    // The thread's entry: 2 -> 3, or 6 for an isolate interrupted before it ran (false).
    bool enterStarting(Isolate* isolate);
    // 3 -> 4: the isolate's toplevel has been initialised.
    void markRunning(Isolate* isolate);
    FixedHeapRef<Isolate> findIsolate(int32_t id);
    ExitRequest requestIsolateExit(int32_t id, const void* callerCore);
    void bindCore(Isolate* isolate, const void* core, volatile int32_t* interruptWord, volatile int32_t* pendingWord);
    // The isolate's core goes away: state 6 unless it failed or ended by an exception.
    void detachCore(Isolate* isolate);
    void requestAbort();
    // The same, then the calling thread stops counting for safepoints: it is about to wait for
    // the workers without running script code again.
    void requestAbortAndLeaveSafepoints();
    void waitForIsolates();
    void runAtSafepoint(SafepointManager::Task task, void* argument);
    // Each isolate in state 4, under the table lock.
    void forEachRunningIsolate(const std::function<void(Isolate*)>& visit);

    int32_t primordialId();
    int32_t runningCount();
    bool isShuttingDown();
    SafepointManager& safepointManager() { return m_safepoints; }
    IsolateRegistry& registryForTesting() { return m_registry; }

protected:
    ~Aggregate() override;
    // The isolate record of a new id; the engine's aggregate makes its own kind.
    virtual Isolate* createIsolate(int32_t id, int32_t parentId);

private:
    void clearParentLinks(int32_t parentId);

    WaitNotifyMonitor m_lock;
    IsolateRegistry m_registry;
    std::map<int32_t, FixedHeapRef<Isolate>> m_active;
    WaitNotifyMonitor m_tableLock;
    int32_t m_primordialId { 0 };
    int32_t m_runningCount { 0 };
    SafepointManager m_safepoints;
    bool m_shuttingDown { false };
    std::unordered_map<int32_t, std::unique_ptr<PlatformThread>> m_threads;
};

// Registers the calling thread with the aggregate's safepoints while it runs script code.
class AggregateSafepointScope {
public:
    AggregateSafepointScope(Aggregate* aggregate, volatile int32_t* interruptWord, const void* ownerId);
    ~AggregateSafepointScope() { leave(); }
    AggregateSafepointScope(const AggregateSafepointScope&) = delete;
    AggregateSafepointScope& operator=(const AggregateSafepointScope&) = delete;
    void leave();

private:
    FixedHeapRef<Aggregate> m_aggregate;
    SafepointSlot m_slot;
};

} // namespace pondrak
