/*
 * Implements the script-visible Mutex and Condition as per-toplevel objects around states that
 * several workers share, plus a compare-and-swap and a fence on domain memory. A script's
 * constructor call makes a new state, while a state arriving from another worker goes through
 * forState, which reuses or creates the object for it. Both paths register the pair with the
 * toplevel, so one state keeps one object there. Blocking calls pass the core's isolate to the
 * state, and an interrupted wait is turned into an error only after its telemetry span has closed.
 */
#include "vm/library/Concurrent/ConcurrentNatives.h"

#include "abc/corelib.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/DomainMemory.h"
#include "vm/library/Concurrent/ConcurrencySpans.h"
#include "vm/library/Concurrent/IsolateBinding.h"
#include "vm/library/CoreLibrary.h"

#include <atomic>
#include <cmath>
#include <new>

namespace pondrak {

namespace {

// Shared by all threads of the process, hence atomic; null means that spans record nothing.
std::atomic<const ConcurrencySpanHost*> concurrencySpanHost { nullptr };

Traits* instanceTraitsOf(Toplevel* toplevel, uint32_t classIndex)
{
    // The class index doubles as the index into the builtin pool's instance traits. The cast
    // requires the core to be a LibraryAvmCore.
    return static_cast<LibraryAvmCore*>(toplevel->core())->builtinPool()->instances[classIndex];
}

// A new instance of a class of this block for a shared state received from another worker,
// linked to the class's prototype when the toplevel has made the class.
template <typename T> T* newSharedView(Toplevel* toplevel, uint32_t classIndex, BuiltinClassId id)
{
    Traits* traits = instanceTraitsOf(toplevel, classIndex);
    void* memory = ScriptObject::allocInstance(toplevel->core()->gc(), traits, sizeof(T));
    T* made = new (memory) T(traits, toplevel);
    // The qualified call uses Toplevel's own lookup, without virtual dispatch. The view returned
    // still has no state; forState sets it next.
    if (ClassClosure* cls = toplevel->Toplevel::builtinClass(id))
        made->setDelegate(cls->prototypePtr());
    return made;
}

// Makes the bare instance for a script's new expression. Its state stays null until ctor runs.
ScriptObject* createMutexProc(ClassClosure* cls)
{
    void* memory = ScriptObject::allocInstance(cls->toplevel()->core()->gc(), cls->instanceTraits(), sizeof(MutexObject));
    return new (memory) MutexObject(cls->instanceTraits(), cls->toplevel());
}

ScriptObject* createConditionProc(ClassClosure* cls)
{
    void* memory
        = ScriptObject::allocInstance(cls->toplevel()->core()->gc(), cls->instanceTraits(), sizeof(ConditionObject));
    return new (memory) ConditionObject(cls->instanceTraits(), cls->toplevel());
}

// The VM runs workers wherever threads exist; a host without them would answer false here.
constexpr bool kConcurrencySupported = true;

} // namespace

MutexClass::MutexClass(VTable* cvtable)
    : ClassClosure(cvtable, createMutexProc)
{
    createVanillaPrototype();
}

ClassClosure* MutexClass::createClassClosure(VTable* cvtable)
{
    return new (allocClassObject(cvtable, sizeof(MutexClass))) MutexClass(cvtable);
}

bool MutexClass::get_isSupported()
{
    return kConcurrencySupported;
}

MutexObject::MutexObject(Traits* traits, Toplevel* toplevel)
    : PlainObject(traits)
    , m_toplevel(toplevel)
{
}

MutexObject::~MutexObject()
{
    // The state is null if ctor never got as far as making one. A thread holding three levels
    // unlocks three times; if another thread owns the mutex, the first unlock fails and ends the
    // loop.
    if (MutexState* state = m_state.get()) {
        while (state->recursionCount() > 0 && state->unlock()) { }
    }
}

MutexObject* MutexObject::forState(Toplevel* toplevel, MutexState* state)
{
    // Looking up first preserves identity: a mutex sent away and received back is the same script
    // object, not a second view.
    if (ScriptObject* registered = toplevel->findSharedObject(state))
        return static_cast<MutexObject*>(registered);
    // This path must not call ctor, which would replace the received state with a fresh one.
    auto* made = newSharedView<MutexObject>(toplevel, corelib::classIndex_glimt_concurrent_Mutex, BuiltinClassId::Mutex);
    made->m_state = state;
    toplevel->findOrRegisterSharedObject(state, made);
    return made;
}

void MutexObject::ctor()
{
    if (!kConcurrencySupported)
        m_toplevel->throwError(kMutexCannotInitializeError);
    m_state = new MutexState;
    if (!m_state->isInitialised())
        m_toplevel->throwError(kMutexCannotInitializeError);
    // Lets forState find this object when the state comes back from another worker.
    m_toplevel->findOrRegisterSharedObject(m_state.get(), this);
}

void installConcurrencySpanHost(const ConcurrencySpanHost* host)
{
    // The release store pairs with the acquire load in the span's constructor, so a thread that
    // sees the pointer also sees the filled-in table behind it.
    concurrencySpanHost.store(host, std::memory_order_release);
}

ConcurrencySpan::ConcurrencySpan(AvmCore* core, const char* name)
    : m_core(core)
    , m_name(name)
{
    const ConcurrencySpanHost* host = concurrencySpanHost.load(std::memory_order_acquire);
    // The host is remembered only when open says it is recording, so close runs just for spans
    // that were opened, and on the same host even if another is installed meanwhile.
    if (host && host->open(core, m_start))
        m_host = host;
}

ConcurrencySpan::~ConcurrencySpan()
{
    if (m_host)
        m_host->close(m_core, m_name, m_start);
}

// The spans close before an interrupted wait raises: raising leaves the frame without
// running its destructors.
void MutexObject::lock()
{
    // Null when the calling thread has no binding for this core.
    Isolate* isolate = isolateOfCore(m_toplevel->core());
    WaitOutcome outcome;
    {
        ConcurrencySpan span(m_toplevel->core(), ".player.mutex.lock");
        outcome = m_state->lock(isolate);
    }
    if (outcome == WaitOutcome::Interrupted)
        handleInterruptedWait(m_toplevel);
}

bool MutexObject::tryLock()
{
    ConcurrencySpan span(m_toplevel->core(), ".player.mutex.trylock");
    // The result is computed before the span's destructor runs, so the span covers the attempt. No
    // isolate is passed and no interrupted outcome is handled here.
    return m_state->tryLock();
}

void MutexObject::unlock()
{
    if (!m_state->unlock())
        m_toplevel->throwIllegalOperationError(kUnlockWithoutLockError);
}

ConditionClass::ConditionClass(VTable* cvtable)
    : ClassClosure(cvtable, createConditionProc)
{
    createVanillaPrototype();
}

ClassClosure* ConditionClass::createClassClosure(VTable* cvtable)
{
    return new (allocClassObject(cvtable, sizeof(ConditionClass))) ConditionClass(cvtable);
}

bool ConditionClass::get_isSupported()
{
    return kConcurrencySupported;
}

ConditionObject::ConditionObject(Traits* traits, Toplevel* toplevel)
    : PlainObject(traits)
    , m_toplevel(toplevel)
{
}

ConditionObject* ConditionObject::forState(Toplevel* toplevel, ConditionState* state)
{
    if (ScriptObject* registered = toplevel->findSharedObject(state))
        return static_cast<ConditionObject*>(registered);
    auto* made = newSharedView<ConditionObject>(
        toplevel, corelib::classIndex_glimt_concurrent_Condition, BuiltinClassId::Condition);
    made->m_state = state;
    toplevel->findOrRegisterSharedObject(state, made);
    return made;
}

void ConditionObject::ctor(MutexObject* mutex)
{
    if (!kConcurrencySupported)
        m_toplevel->throwError(kConditionCannotInitializeError);
    // Checked before the next lines, which dereference the mutex to reach its state.
    if (!mutex)
        m_toplevel->throwNullArgumentError("mutex");
    // Keeping the script's own object means get_mutex returns exactly what was passed in.
    m_mutex = mutex;
    m_state = new ConditionState(mutex->state());
    m_toplevel->findOrRegisterSharedObject(m_state.get(), this);
}

MutexObject* ConditionObject::get_mutex()
{
    // A condition received from another worker learns its mutex's object here.
    if (!m_mutex.get())
        m_mutex = MutexObject::forState(m_toplevel, m_state->mutex());
    return m_mutex.get();
}

void ConditionObject::checkOwner(int32_t errorId)
{
    if (!m_state->mutex()->isOwnedByCurrentThread())
        m_toplevel->throwIllegalOperationError(errorId);
}

bool ConditionObject::wait(double timeout)
{
    // -1 is the one negative value let through; -0.5 raises the error. This comes before the
    // ownership check, so a bad timeout is reported even when the mutex is not held.
    if (timeout < 0 && timeout != -1)
        m_toplevel->throwArgumentError(kConditionTimeoutError);
    checkOwner(kConditionWaitWithoutLockError);
    // Fractions round up, so 0.2 becomes 1 and 2.5 becomes 3 milliseconds. The cap at 9.0e15 keeps
    // the conversion to int64_t in range for infinity, and fmin also returns the cap for NaN.
    int64_t milliseconds = timeout == -1 ? -1 : int64_t(std::ceil(std::fmin(timeout, 9.0e15)));
    bool timedOut = false;
    Isolate* isolate = isolateOfCore(m_toplevel->core());
    WaitOutcome outcome;
    {
        ConcurrencySpan span(m_toplevel->core(), ".player.condition.wait");
        outcome = m_state->wait(milliseconds, isolate, timedOut);
    }
    if (outcome == WaitOutcome::Interrupted)
        handleInterruptedWait(m_toplevel);
    return timedOut;
}

void ConditionObject::notify()
{
    checkOwner(kConditionNotifyWithoutLockError);
    m_state->notify();
}

void ConditionObject::notifyAll()
{
    checkOwner(kConditionNotifyAllWithoutLockError);
    m_state->notifyAll();
}

void ConcurrentMemory::mfence(ScriptObject*)
{
    // Sequentially consistent, so it orders the calling thread's reads and writes on either side
    // of it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int32_t ConcurrentMemory::casi32(ScriptObject*, int32_t addr, int32_t expectedVal, int32_t newVal)
{
    AvmCore* core = AvmCore::getActiveCore();
    MethodEnv* caller = callersMethodEnv(core);
    // Outside script code there is no window to address.
    if (!caller)
        return 0;
    Toplevel* toplevel = caller->toplevel();
    DomainMemory* memory = callersDomainMemory(core);
    uint32_t size = memory ? memory->size() : 0;
    // A negative address turns into a huge unsigned one: -4 becomes 4294967292 and fails the range
    // test.
    uint32_t address = uint32_t(addr);
    // The size test has to come first, as size - 4 would wrap around for a smaller size; it also
    // catches missing memory, whose size counts as 0, before base() is used. With 1024 bytes, 1020
    // is the last address accepted, while 1022 fails on alignment.
    if (size < 4 || address % 4 != 0 || address > size - 4)
        toplevel->throwRangeError(kInvalidRangeError);
    return compareAndSwapInt32(memory->base() + address, expectedVal, newVal);
}

} // namespace pondrak
