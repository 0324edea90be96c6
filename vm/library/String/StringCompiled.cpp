// The compiled methods of String.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

Atom String_cinit(StringClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "length", integer(1));
    // fromCharCode is a property of the class object that for..in lists.
    installPrototypeFunction(env, receiver, "fromCharCode", methodIndex_String_closure_fromCharCode);
    ScriptObject* prototype = receiver->prototypePtr();
    const PrototypeFunction functions[] = {
        { "indexOf", methodIndex_String_closure_indexOf },
        { "lastIndexOf", methodIndex_String_closure_lastIndexOf },
        { "charAt", methodIndex_String_closure_charAt },
        { "charCodeAt", methodIndex_String_closure_charCodeAt },
        { "concat", methodIndex_String_closure_concat },
        { "localeCompare", methodIndex_String_closure_localeCompare },
        { "match", methodIndex_String_closure_match },
        { "replace", methodIndex_String_closure_replace },
        { "search", methodIndex_String_closure_search },
        { "slice", methodIndex_String_closure_slice },
        { "split", methodIndex_String_closure_split },
        { "substring", methodIndex_String_closure_substring },
        { "substr", methodIndex_String_closure_substr },
    };
    installPrototypeFunctions(env, prototype, functions);
    // The locale variants are the same function objects as the plain ones.
    FunctionObject* lower
        = installPrototypeFunction(env, prototype, "toLocaleLowerCase", methodIndex_String_closure_toLowerCase);
    setPrototypeProperty(env, prototype, "toLowerCase", lower->toAtom());
    FunctionObject* upper
        = installPrototypeFunction(env, prototype, "toLocaleUpperCase", methodIndex_String_closure_toUpperCase);
    setPrototypeProperty(env, prototype, "toUpperCase", upper->toAtom());
    installPrototypeFunction(env, prototype, "toString", methodIndex_String_closure_toString);
    installPrototypeFunction(env, prototype, "valueOf", methodIndex_String_closure_valueOf);
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

} // namespace pondrak::corelib
