// The compiled methods of the core library's script Concurrent.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

// Supplies the entry points for the Mutex and Condition classes and their script, each of which
// reports its own name through throwNotImplemented and produces no result.
Atom glimt_concurrent_Mutex_iinit(MutexObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_concurrent_Mutex_iinit");
}

Atom glimt_concurrent_Mutex_cinit(MutexClass* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_concurrent_Mutex_cinit");
}

// The one constructor here with a script argument: a condition is created from a MutexObject.
Atom glimt_concurrent_Condition_iinit(ConditionObject* receiver, MutexObject* mutex, MethodEnv* env)
{
    throwNotImplemented("glimt_concurrent_Condition_iinit");
}

Atom glimt_concurrent_Condition_cinit(ConditionClass* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_concurrent_Condition_cinit");
}

Atom Concurrent_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Concurrent_script_init");
}

} // namespace pondrak::corelib
