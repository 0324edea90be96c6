// The compiled methods of the core library's script JSON.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Namespace.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/JSON/JSONNatives.h"
#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

Atom JSON_cinit(JSONClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "as3ns", gs3Namespace(env)->toAtom());
    return undefinedAtom;
}

Atom JSON_static_parse(JSONClass* receiver, String* text, FunctionObject* reviver, MethodEnv* env)
{
    if (!text)
        env->toplevel()->throwErrorOfClass(BuiltinClassId::SyntaxError, kJSONInvalidParseInputError);
    // FIXME: the reviver walk (Walker) is not built yet.
    if (reviver)
        throwNotImplemented("JSON.parse with a reviver");
    return receiver->parseCore(text);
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
