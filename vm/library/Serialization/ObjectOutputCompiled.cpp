// The compiled methods of the core library's script ObjectOutput.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::corelib {

// Only native code makes instances (the class objects refuse script construction); the
// constructor has nothing to add to Object's.
Atom glimt_utils_ObjectOutput_iinit(ObjectOutputObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_utils_ObjectOutput_cinit(ObjectOutputClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom ObjectOutput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_glimt_utils_ObjectOutput, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
