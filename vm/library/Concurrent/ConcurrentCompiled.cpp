// The compiled methods of the core library's script Concurrent.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/Concurrent/ConcurrentNatives.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::corelib {

Atom glimt_concurrent_Mutex_cinit(MutexClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_concurrent_Condition_cinit(ConditionClass*, MethodEnv*)
{
    return undefinedAtom;
}

// The instance already exists when this runs, but without a shared state; ctor creates that state
// and registers the object for it.
Atom glimt_concurrent_Mutex_iinit(MutexObject* receiver, MethodEnv*)
{
    receiver->ctor();
    return undefinedAtom;
}

// A null mutex is passed on unchecked, because ctor itself raises the null argument error before
// it uses the mutex.
Atom glimt_concurrent_Condition_iinit(ConditionObject* receiver, MutexObject* mutex, MethodEnv*)
{
    receiver->ctor(mutex);
    return undefinedAtom;
}

// Both classes sit directly on Object, which must exist already. Mutex is defined first, so its
// class is in place before Condition, whose constructor takes a Mutex.
Atom Concurrent_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_glimt_concurrent_Mutex, object);
    createScriptClass(env, receiver, classIndex_glimt_concurrent_Condition, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
