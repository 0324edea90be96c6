// The compiled methods of the core library's script Dictionary.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Dictionary/DictionaryNatives.h"

namespace pondrak::corelib {

Atom glimt_utils_Dictionary_cinit(DictionaryClass* receiver, MethodEnv* env)
{
    installPrototypeFunction(
        env, receiver->prototypePtr(), "toJSON", methodIndex_glimt_utils_Dictionary_closure_toJSON);
    // Runs after the install, so toJSON is already on the prototype when this call handles it.
    dontEnumPrototype(receiver->prototypePtr());
    return undefinedAtom;
}

Atom glimt_utils_Dictionary_iinit(DictionaryObject* receiver, bool weakKeys, MethodEnv*)
{
    // init stores a new table, so running the constructor again on the same object drops the
    // entries its old table held.
    receiver->init(weakKeys);
    return undefinedAtom;
}

// Ignores the receiver and the key and answers the constant "Dictionary", so no entry shows up in
// what it returns.
Atom glimt_utils_Dictionary_closure_toJSON(Atom, String*, MethodEnv* env)
{
    return env->toplevel()->core()->internConstantStringLatin1("Dictionary")->toAtom();
}

Atom Dictionary_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_glimt_utils_Dictionary, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
