// The compiled methods of the core library's script JSON.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/Namespace.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/JSON/JSONNatives.h"

#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

// Creates the JSON and Walker classes and gives JSON its one class constant. Parsing,
// stringifying, building the property list and walking a value all throw, as do both constructors,
// so a caller gets an exception and never a null or undefined result.
Atom JSON_iinit(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("JSON_iinit");
}

Atom JSON_static_parse(JSONClass* receiver, String* text, FunctionObject* reviver, MethodEnv* env)
{
    throwNotImplemented("JSON_static_parse");
}

String* JSON_static_stringify(JSONClass* receiver, Atom value, Atom replacer, Atom space, MethodEnv* env)
{
    throwNotImplemented("JSON_static_stringify");
}

ArrayObject* JSON_static_private_computePropertyList(JSONClass* receiver, ArrayObject* list, MethodEnv* env)
{
    throwNotImplemented("JSON_static_private_computePropertyList");
}

Atom JSON_cinit(JSONClass* receiver, MethodEnv* env)
{
    // gs3Namespace interns the namespace, so the constant is the same object that other lookups of
    // that URI yield, and it can be compared by identity.
    setClassConstant(env, receiver, "as3ns", gs3Namespace(env)->toAtom());
    return undefinedAtom;
}

Atom Walker_iinit(ScriptObject* receiver, FunctionObject* reviver, MethodEnv* env)
{
    throwNotImplemented("Walker_iinit");
}

Atom Walker_walk(ScriptObject* receiver, Atom holder, String* name, MethodEnv* env)
{
    throwNotImplemented("Walker_walk");
}

Atom Walker_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom JSON_script_init(ScriptObject* receiver, MethodEnv* env)
{
    // Both classes extend Object directly, so a single lookup serves the two creations.
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_JSON, object);
    // Each call finds its own slot in the global by the class's name. If creating JSON throws,
    // Walker is not created.
    createScriptClass(env, receiver, classIndex_Walker, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
