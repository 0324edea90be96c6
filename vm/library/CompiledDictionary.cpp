// The compiled methods of the core library's script Dictionary.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Dictionary/DictionaryNatives.h"

#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

// Sets up the Dictionary class: the script initializer creates it on top of Object, and the class
// initializer puts toJSON on its prototype. Constructing a Dictionary or calling toJSON ends in
// throwNotImplemented, which has to leave by throwing because no return follows it.
Atom glimt_utils_Dictionary_iinit(DictionaryObject* receiver, bool weakKeys, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Dictionary_iinit");
}

Atom glimt_utils_Dictionary_closure_toJSON(Atom receiver, String* k, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Dictionary_closure_toJSON");
}

Atom glimt_utils_Dictionary_cinit(DictionaryClass* receiver, MethodEnv* env)
{
    // The function is registered by method index and is not run here, so class setup completes
    // even though calling toJSON throws.
    installPrototypeFunction(
        env, receiver->prototypePtr(), "toJSON", methodIndex_glimt_utils_Dictionary_closure_toJSON);
    // Comes after the install so that toJSON is already on the prototype when this call handles
    // it.
    dontEnumPrototype(receiver->prototypePtr());
    return undefinedAtom;
}

Atom Dictionary_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_glimt_utils_Dictionary, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
