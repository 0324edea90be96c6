#pragma once

// The script objects of glimt.concurrent: Mutex and Condition are thin views of counted states
// shared between workers (vm/threads/MutexState.h); casi32 and mfence work on the calling
// code's domain memory.

#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/threads/Atomics.h"
#include "vm/threads/MutexState.h"

#include <cstdint>

namespace pondrak {

class Toplevel;
class VTable;

class MutexClass : public ClassClosure {
public:
    explicit MutexClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);
    bool get_isSupported();
};

class MutexObject : public PlainObject {
public:
    MutexObject(Traits* traits, Toplevel* toplevel);
    // Releases every level the destroying thread holds; other threads' levels stay theirs.
    ~MutexObject() override;
    // This toplevel's object for a state: the registered one, else a new one made around it.
    static MutexObject* forState(Toplevel* toplevel, MutexState* state);

    void ctor();
    void lock();
    bool tryLock();
    void unlock();

    MutexState* state() const { return m_state.get(); }
    Toplevel* toplevel() const { return m_toplevel; }

private:
    Toplevel* m_toplevel;
    FixedHeapRef<MutexState> m_state;
};

class ConditionClass : public ClassClosure {
public:
    explicit ConditionClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);
    bool get_isSupported();
};

class ConditionObject : public PlainObject {
public:
    ConditionObject(Traits* traits, Toplevel* toplevel);
    static ConditionObject* forState(Toplevel* toplevel, ConditionState* state);

    void ctor(MutexObject* mutex);
    MutexObject* get_mutex();
    bool wait(double timeout);
    void notify();
    void notifyAll();

    ConditionState* state() const { return m_state.get(); }

private:
    // Raises the owner error unless the calling thread owns the mutex.
    void checkOwner(int32_t errorId);

    Toplevel* m_toplevel;
    grumel::GCMember<MutexObject> m_mutex;
    FixedHeapRef<ConditionState> m_state;
};

class ConcurrentMemory {
public:
    static void mfence(ScriptObject* global);
    static int32_t casi32(ScriptObject* global, int32_t addr, int32_t expectedVal, int32_t newVal);
};

} // namespace pondrak
