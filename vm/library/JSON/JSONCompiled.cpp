// The compiled methods of the core library's script JSON.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/Namespace.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/JSON/JSONNatives.h"

namespace pondrak::corelib {

Atom JSON_cinit(JSONClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "as3ns", gs3Namespace(env)->toAtom());
    return undefinedAtom;
}

Atom Walker_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom JSON_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_JSON, object);
    createScriptClass(env, receiver, classIndex_Walker, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
