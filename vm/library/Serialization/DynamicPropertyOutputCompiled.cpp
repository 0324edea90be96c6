// The compiled methods of the core library's script DynamicPropertyOutput.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::corelib {

// Only native code makes instances (the class objects refuse script construction); the
// constructor has nothing to add to Object's.
Atom glimt_net_DynamicPropertyOutput_iinit(DynamicPropertyOutputObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_net_DynamicPropertyOutput_cinit(DynamicPropertyOutputClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom DynamicPropertyOutput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_glimt_net_DynamicPropertyOutput, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
