/*
 * Carries worker isolates from creation through their thread to their end. An isolate is listed
 * and counted by newIsolate, given a thread by spawnIsolateThread, and run by runThread, which
 * finishes in detachCore. Ending one from outside takes three steps: its flag is set, its running
 * code is interrupted, and its blocked waiters are woken. The running count drops when an isolate
 * enters a final state, and waitForIsolates sleeps until it is zero. Methods that need both locks
 * take the aggregate lock before the table lock, and nested calls take the aggregate lock again on
 * the same thread.
 */
#include "vm/threads/Isolate.h"

#include "vm/threads/WaitQueue.h"

namespace pondrak {

namespace {

const char* const kStateNames[kIsolateStateCount]
    = { "none", "new", "canstart", "starting", "running", "finishing", "terminated", "failed", "aborted", "exception" };

} // namespace

const char* isolateStateName(IsolateState state)
{
    int32_t index = int32_t(state);
    return index >= 0 && index < kIsolateStateCount ? kStateNames[index] : "none";
}

bool isFinalState(IsolateState state)
{
    return state == IsolateState::Terminated || state == IsolateState::Failed || state == IsolateState::Exception;
}

Isolate::Isolate(int32_t id, int32_t parentId, Aggregate* aggregate)
    : m_id(id)
    , m_parentId(parentId)
    , m_aggregateRef(aggregate)
    , m_aggregate(aggregate)
{
}

Isolate::~Isolate() = default;

bool Isolate::isPrimordial() const
{
    return m_aggregate->primordialId() == m_id;
}

void Isolate::setUncaughtError(std::string text)
{
    std::lock_guard<std::mutex> guard(m_errorLock);
    m_uncaughtError = std::move(text);
}

std::string Isolate::uncaughtError()
{
    std::lock_guard<std::mutex> guard(m_errorLock);
    return m_uncaughtError;
}

void Isolate::setCode(const uint8_t* bytes, size_t length)
{
    m_code.assign(bytes, bytes + length);
}

// Both callers hold the aggregate lock. The words are stored before the core, so a thread that
// reads a newly bound core also sees its words.
void Isolate::bindCoreUnlocked(const void* core, volatile int32_t* interruptWord, volatile int32_t* pendingWord)
{
    m_interruptWord.store(interruptWord, std::memory_order_release);
    m_pendingWord.store(pendingWord, std::memory_order_release);
    m_core.store(core, std::memory_order_release);
}

void Isolate::markInterrupted()
{
    MonitorLocker locker(m_waitLock);
    if (WaitQueue* queue = m_blockedOn) {
        // Under the queue's mutex, so that a waiter checks the flag and blocks atomically.
        MonitorLocker queueLocker(queue->monitor());
        m_interrupted.store(true, std::memory_order_release);
        return;
    }
    m_interrupted.store(true, std::memory_order_release);
}

void Isolate::wakeWaiters()
{
    MonitorLocker locker(m_waitLock);
    if (WaitQueue* queue = m_blockedOn)
        queue->wakeAllForTermination();
}

// Without a bound core this does nothing; bindCore raises the interrupt later if the flag is set.
// The callers here hold the aggregate lock, which detachCore also needs, so the words cannot be
// unbound between the loads and the raise.
void Isolate::interruptCode()
{
    volatile int32_t* word = interruptWord();
    volatile int32_t* pending = m_pendingWord.load(std::memory_order_acquire);
    if (word && pending)
        raiseInterrupt(word, pending, kInterruptExternal);
}

// The property lock is given up before the waiters are woken, so it is not held while the wait
// lock is taken.
void Isolate::stop()
{
    {
        MonitorLocker locker(m_sharedPropertyLock);
        m_sharedProperties.clear();
    }
    wakeWaiters();
}

// Takes ownership of the record. The locker is declared last and so destroyed first: a replaced
// record is deleted only after the table is unlocked.
void Isolate::setSharedProperty(const std::string& key, TransferRecord* record)
{
    std::unique_ptr<TransferRecord> owned(record);
    std::unique_ptr<TransferRecord> removed;
    MonitorLocker locker(m_sharedPropertyLock);
    if (auto it = m_sharedProperties.find(key); it != m_sharedProperties.end()) {
        removed = std::move(it->second);
        m_sharedProperties.erase(it);
    }
    if (owned)
        m_sharedProperties.emplace(key, std::move(owned));
}

// The record belongs to the table: the callback must not keep the pointer, since a later
// setSharedProperty or stop deletes it.
void Isolate::withSharedProperty(const std::string& key, const std::function<void(TransferRecord*)>& use)
{
    MonitorLocker locker(m_sharedPropertyLock);
    auto it = m_sharedProperties.find(key);
    use(it == m_sharedProperties.end() ? nullptr : it->second.get());
}

TransferRecord* Isolate::findSharedPropertyLocked(const std::string& key)
{
    auto it = m_sharedProperties.find(key);
    return it == m_sharedProperties.end() ? nullptr : it->second.get();
}

void Isolate::runThread()
{
    // Without this second reference, dropping the spawner's could destroy the isolate while its
    // own method is still running.
    FixedHeapRef<Isolate> self(this);
    // The reference the spawner took for the thread.
    decrementRef();
    // An isolate refused here is already in a final state and has had no core bound by runWorker,
    // so detachCore is not needed.
    if (!m_aggregate->enterStarting(this))
        return;
    runWorker();
    // The worker's runtime is gone, whatever became of it.
    m_aggregate->detachCore(this);
}

Aggregate::Aggregate() = default;

Aggregate::~Aggregate()
{
    // Threads still listed are joined: their isolates hold the aggregate, so none is running.
    for (auto& entry : m_threads) {
        if (!entry.second->isCurrent())
            entry.second->join();
    }
}

Isolate* Aggregate::createIsolate(int32_t id, int32_t parentId)
{
    return new Isolate(id, parentId, this);
}

// Gives an empty reference once shutdown has begun. The aggregate lock spans both uses of the
// table lock, so no other call can take the id between its choice and its entry in the table.
FixedHeapRef<Isolate> Aggregate::newIsolate(Isolate* parent)
{
    MonitorLocker locker(m_lock);
    if (m_shuttingDown)
        return {};
    int32_t id;
    {
        MonitorLocker tableLocker(m_tableLock);
        id = m_registry.allocateId([this](int32_t candidate) { return m_active.count(candidate) != 0; });
    }
    FixedHeapRef<Isolate> isolate(createIsolate(id, parent ? parent->id() : 0));
    {
        MonitorLocker tableLocker(m_tableLock);
        m_active[id] = isolate;
    }
    // Counted from creation, not from thread start: an isolate that is never started still holds
    // up waitForIsolates until it reaches a final state, for example through requestAbort.
    ++m_runningCount;
    if (!parent)
        m_primordialId = id;
    return isolate;
}

bool Aggregate::spawnIsolateThread(Isolate* isolate)
{
    MonitorLocker locker(m_lock);
    auto thread = std::make_unique<PlatformThread>(isolate);
    // The thread's own reference, released by its body.
    isolate->incrementRef();
    // The state is set before the thread can run, so that its entry finds state 2.
    setIsolateState(isolate, IsolateState::CanStart);
    // The aggregate lock is held across the start, so the new thread waits in enterStarting until
    // its entry is in m_threads. If the isolate was already terminated, CanStart was ignored above
    // and enterStarting turns the thread away.
    if (!thread->start()) {
        isolate->m_state.store(IsolateState::New, std::memory_order_release);
        setIsolateState(isolate, IsolateState::Failed);
        isolate->decrementRef();
        return false;
    }
    MonitorLocker tableLocker(m_tableLock);
    m_threads[isolate->id()] = std::move(thread);
    return true;
}

void Aggregate::setIsolateState(Isolate* isolate, IsolateState state)
{
    MonitorLocker locker(m_lock);
    IsolateState old = isolate->m_state.load(std::memory_order_acquire);
    // An ended isolate stays ended: its running count was taken down once.
    if (isFinalState(old))
        return;
    isolate->m_state.store(state, std::memory_order_release);
    switch (state) {
    case IsolateState::Finishing:
        // Waiters are not woken here. requestIsolateExit and requestAbort call stop() after the
        // flag is set, so that a woken waiter finds it; an isolate ending itself is stopped in
        // detachCore.
        if (old != IsolateState::Finishing) {
            isolate->markInterrupted();
            isolate->interruptCode();
        }
        break;
    case IsolateState::Terminated:
        isolate->markInterrupted();
        --m_runningCount;
        m_lock.broadcast();
        break;
    case IsolateState::Failed:
        isolate->m_failed.store(true, std::memory_order_release);
        --m_runningCount;
        m_lock.broadcast();
        break;
    case IsolateState::Exception:
        isolate->markInterrupted();
        isolate->interruptCode();
        --m_runningCount;
        m_lock.broadcast();
        break;
    default:
        break;
    }
    // Runs with the aggregate lock held, and is not reached when the isolate had already ended.
    isolate->stateChanged(state);
}

IsolateState Aggregate::queryIsolateState(Isolate* isolate)
{
    MonitorLocker locker(m_lock);
    return isolate->state();
}

bool Aggregate::enterStarting(Isolate* isolate)
{
    // One step under the lock: a termination request cannot slip between the check and the
    // state, which would leave a worker starting that nobody interrupts.
    MonitorLocker locker(m_lock);
    if (isolate->isInterrupted()) {
        setIsolateState(isolate, IsolateState::Terminated);
        return false;
    }
    setIsolateState(isolate, IsolateState::Starting);
    return true;
}

void Aggregate::markRunning(Isolate* isolate)
{
    MonitorLocker locker(m_lock);
    // A termination request during start-up has already moved the state to Finishing, which must
    // not go back to Running.
    if (isolate->state() == IsolateState::Starting)
        setIsolateState(isolate, IsolateState::Running);
}

FixedHeapRef<Isolate> Aggregate::findIsolate(int32_t id)
{
    MonitorLocker locker(m_tableLock);
    auto it = m_active.find(id);
    return it == m_active.end() ? FixedHeapRef<Isolate>() : it->second;
}

// The caller holds the table lock. Children of the departing isolate get parent id 0, the value
// newIsolate uses for no parent.
void Aggregate::clearParentLinks(int32_t parentId)
{
    for (auto& entry : m_active) {
        if (entry.second->parentId() == parentId)
            entry.second->m_parentId.store(0, std::memory_order_release);
    }
}

Aggregate::ExitRequest Aggregate::requestIsolateExit(int32_t id, const void* callerCore)
{
    MonitorLocker locker(m_lock);
    // This reference keeps the isolate alive after its table entry is erased below.
    FixedHeapRef<Isolate> isolate = findIsolate(id);
    if (!isolate)
        return ExitRequest::Refused;
    IsolateState state = isolate->state();
    if ((state == IsolateState::CanStart || state == IsolateState::Starting || state == IsolateState::Running)
        && !isolate->isInterrupted()) {
        setIsolateState(isolate.get(), IsolateState::Finishing);
    }
    state = isolate->state();
    // A Running isolate has just become Finishing (5), so it leaves the table at once and a second
    // request for its id is refused. One still in state New (1) stays listed and is refused too.
    if (int32_t(state) > int32_t(IsolateState::CanStart)) {
        MonitorLocker tableLocker(m_tableLock);
        clearParentLinks(id);
        m_active.erase(id);
    }
    if (state != IsolateState::Starting && state != IsolateState::Running && state != IsolateState::Finishing)
        return ExitRequest::Refused;
    if (callerCore && isolate->core() == callerCore)
        return ExitRequest::TerminateSelf;
    isolate->interruptCode();
    isolate->stop();
    return ExitRequest::Terminated;
}

void Aggregate::bindCore(Isolate* isolate, const void* core, volatile int32_t* interruptWord, volatile int32_t* pendingWord)
{
    // Setting Finishing takes the same lock, so a request either finds the words bound and raises
    // the interrupt itself, or has left the flag to be seen here.
    MonitorLocker locker(m_lock);
    isolate->bindCoreUnlocked(core, interruptWord, pendingWord);
    // Told to end before it had a core: its code is interrupted as soon as it runs.
    if (isolate->isInterrupted() && interruptWord && pendingWord)
        raiseInterrupt(interruptWord, pendingWord, kInterruptExternal);
}

void Aggregate::detachCore(Isolate* isolate)
{
    // The state change may bring the running count to zero, but waitForIsolates cannot go on until
    // this lock is released, when the core is already unbound.
    MonitorLocker locker(m_lock);
    IsolateState state = isolate->state();
    if (state != IsolateState::Failed && state != IsolateState::Exception)
        setIsolateState(isolate, IsolateState::Terminated);
    isolate->stop();
    isolate->bindCoreUnlocked(nullptr, nullptr, nullptr);
}

void Aggregate::requestAbort()
{
    MonitorLocker locker(m_lock);
    m_shuttingDown = true;
    // Counted copies let the table lock go before the states are changed, and keep the isolates
    // alive through both passes.
    std::vector<FixedHeapRef<Isolate>> isolates;
    {
        MonitorLocker tableLocker(m_tableLock);
        for (auto& entry : m_active)
            isolates.push_back(entry.second);
    }
    for (FixedHeapRef<Isolate>& isolate : isolates) {
        if (isolate->isInterrupted())
            continue;
        int32_t state = int32_t(isolate->state());
        // No worker code has run yet, so the isolate ends at once and its count is taken down. If
        // its thread was already started, enterStarting finds the flag and returns false.
        if (state <= int32_t(IsolateState::CanStart)) {
            setIsolateState(isolate.get(), IsolateState::Terminated);
        } else if (state <= int32_t(IsolateState::Terminated)) {
            isolate->interruptCode();
            if (!isolate->isInterrupted())
                setIsolateState(isolate.get(), IsolateState::Finishing);
        }
    }
    // This pass includes the isolates skipped above as already interrupted, since they may still
    // be blocked in a wait.
    for (FixedHeapRef<Isolate>& isolate : isolates)
        isolate->stop();
}

void Aggregate::requestAbortAndLeaveSafepoints()
{
    requestAbort();
    SafepointSlot* slot = SafepointManager::currentSlot();
    // The calling thread may have no slot, or one registered with another aggregate, which must
    // stay registered.
    if (slot && slot->manager == &m_safepoints)
        m_safepoints.leave(slot);
}

void Aggregate::waitForIsolates()
{
    std::map<int32_t, FixedHeapRef<Isolate>> active;
    std::unordered_map<int32_t, std::unique_ptr<PlatformThread>> threads;
    {
        MonitorLocker locker(m_lock);
        while (m_runningCount > 0)
            m_lock.wait();
        // Emptying the tables breaks the cycle of isolates and aggregate holding each other. The
        // joins below run without the aggregate lock, because a thread whose isolate ended by an
        // exception still needs it in detachCore.
        MonitorLocker tableLocker(m_tableLock);
        active.swap(m_active);
        threads.swap(m_threads);
    }
    active.clear();
    for (auto& entry : threads) {
        if (entry.second->isCurrent()) {
            // A thread never joins itself; its object goes when the aggregate goes.
            MonitorLocker tableLocker(m_tableLock);
            m_threads[entry.first] = std::move(entry.second);
            continue;
        }
        entry.second->join();
    }
}

void Aggregate::runAtSafepoint(SafepointManager::Task task, void* argument)
{
    // The list of active isolates cannot change during the call. A task that took the aggregate
    // lock would reverse the usual lock order.
    MonitorLocker locker(m_tableLock);
    m_safepoints.runAtSafepoint(task, argument);
}

void Aggregate::forEachRunningIsolate(const std::function<void(Isolate*)>& visit)
{
    MonitorLocker locker(m_tableLock);
    for (auto& entry : m_active) {
        // The state is read without the aggregate lock, so it may change while the visitor runs.
        if (entry.second->state() == IsolateState::Running)
            visit(entry.second.get());
    }
}

int32_t Aggregate::primordialId()
{
    MonitorLocker locker(m_lock);
    return m_primordialId;
}

int32_t Aggregate::runningCount()
{
    MonitorLocker locker(m_lock);
    return m_runningCount;
}

bool Aggregate::isShuttingDown()
{
    MonitorLocker locker(m_lock);
    return m_shuttingDown;
}

AggregateSafepointScope::AggregateSafepointScope(Aggregate* aggregate, volatile int32_t* interruptWord, const void* ownerId)
    : m_aggregate(aggregate)
{
    // The slot is filled in before enter hands it to the manager.
    m_slot.interruptWord = interruptWord;
    m_slot.ownerId = ownerId;
    aggregate->safepointManager().enter(&m_slot);
}

void AggregateSafepointScope::leave()
{
    // The destructor calls this again after an explicit leave; the empty reference makes that a
    // no-op. The reference is dropped last, as it may be what keeps the manager alive.
    if (!m_aggregate)
        return;
    m_aggregate->safepointManager().leave(&m_slot);
    m_aggregate.release();
}

} // namespace pondrak
