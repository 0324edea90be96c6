// The compiled methods of the core library's script ObjectOutput.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

// Creates the ObjectOutput class under Object and stores it in the script global; its class
// initializer only reports normal completion, and the constructor throws.
Atom glimt_utils_ObjectOutput_iinit(ObjectOutputObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ObjectOutput_iinit");
}

Atom glimt_utils_ObjectOutput_cinit(ObjectOutputClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom ObjectOutput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    // The value is coerced to the slot's declared type when it is stored.
    createScriptClass(env, receiver, classIndex_glimt_utils_ObjectOutput, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
