// The compiled methods of the core library's script ObjectInput.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

// Creates the ObjectInput class under Object and stores it in the script global; the class
// initializer adds no constants or prototype functions, and the constructor throws.
Atom glimt_utils_ObjectInput_iinit(ObjectInputObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ObjectInput_iinit");
}

Atom glimt_utils_ObjectInput_cinit(ObjectInputClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom ObjectInput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    // The class index selects the instance traits, whose qualified name picks the slot to fill.
    createScriptClass(env, receiver, classIndex_glimt_utils_ObjectInput, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
