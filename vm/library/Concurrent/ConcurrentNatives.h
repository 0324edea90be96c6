#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class VTable;

class MutexClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    bool get_isSupported();
};

class MutexObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    void ctor();
    void lock();
    bool tryLock();
    void unlock();
};

class ConditionClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    bool get_isSupported();
};

class ConditionObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    void ctor(MutexObject* mutex);
    MutexObject* get_mutex();
    bool wait(double timeout);
    void notify();
    void notifyAll();
};

class ConcurrentMemory {
public:
    static void mfence(ScriptObject* global);
    static int32_t casi32(ScriptObject* global, int32_t addr, int32_t expectedVal, int32_t newVal);
};

} // namespace pondrak
