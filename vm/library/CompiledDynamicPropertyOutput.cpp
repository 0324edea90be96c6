// The compiled methods of the core library's script DynamicPropertyOutput.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

// Creates the DynamicPropertyOutput class under Object and stores it in the script global; the
// class initializer has nothing to set, and constructing an instance throws.
Atom glimt_net_DynamicPropertyOutput_iinit(DynamicPropertyOutputObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_net_DynamicPropertyOutput_iinit");
}

Atom glimt_net_DynamicPropertyOutput_cinit(DynamicPropertyOutputClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom DynamicPropertyOutput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    // Throws a VerifyError if the global has no const or var slot under the class's qualified
    // name.
    createScriptClass(env, receiver, classIndex_glimt_net_DynamicPropertyOutput, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
