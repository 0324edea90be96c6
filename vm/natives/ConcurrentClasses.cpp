/*
 * Supplies the natives of the mutex and condition classes and two memory primitives. The two
 * createClassClosure functions build class objects through the shared factory, while the other
 * bodies pass a fixed name to throwNotImplemented and read none of their arguments.
 */
#include "vm/library/Concurrent/ConcurrentNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* MutexClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<MutexClass>(cvtable);
}

// Even this support query raises the error, so a script cannot use it to get a plain false.
bool MutexClass::get_isSupported()
{
    throwNotImplemented("glimt_concurrent_Mutex_static_get_isSupported");
}

void MutexObject::ctor()
{
    throwNotImplemented("glimt_concurrent_Mutex_private_ctor");
}

void MutexObject::lock()
{
    throwNotImplemented("glimt_concurrent_Mutex_lock");
}

// The throw is the sole exit, so a caller never sees false as a sign of contention.
bool MutexObject::tryLock()
{
    throwNotImplemented("glimt_concurrent_Mutex_tryLock");
}

void MutexObject::unlock()
{
    throwNotImplemented("glimt_concurrent_Mutex_unlock");
}

ClassClosure* ConditionClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ConditionClass>(cvtable);
}

bool ConditionClass::get_isSupported()
{
    throwNotImplemented("glimt_concurrent_Condition_static_get_isSupported");
}

// The mutex pointer is not stored or dereferenced before the throw.
void ConditionObject::ctor(MutexObject* mutex)
{
    throwNotImplemented("glimt_concurrent_Condition_private_ctor");
}

MutexObject* ConditionObject::get_mutex()
{
    throwNotImplemented("glimt_concurrent_Condition_get_mutex");
}

bool ConditionObject::wait(double timeout)
{
    throwNotImplemented("glimt_concurrent_Condition_wait");
}

void ConditionObject::notify()
{
    throwNotImplemented("glimt_concurrent_Condition_notify");
}

void ConditionObject::notifyAll()
{
    throwNotImplemented("glimt_concurrent_Condition_notifyAll");
}

void ConcurrentMemory::mfence(ScriptObject* global)
{
    throwNotImplemented("glimt_concurrent_mfence");
}

// No memory at addr is read or written, and expectedVal is compared with nothing.
int32_t ConcurrentMemory::casi32(ScriptObject* global, int32_t addr, int32_t expectedVal, int32_t newVal)
{
    throwNotImplemented("glimt_concurrent_casi32");
}

} // namespace pondrak
