// The compiled methods of the core library's script ObjectInput.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::corelib {

// Only native code makes instances (the class objects refuse script construction); the
// constructor has nothing to add to Object's.
Atom glimt_utils_ObjectInput_iinit(ObjectInputObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_utils_ObjectInput_cinit(ObjectInputClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom ObjectInput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_glimt_utils_ObjectInput, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
