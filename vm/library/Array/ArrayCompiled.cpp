// The compiled methods of Array.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

Atom Array_cinit(ArrayClass* receiver, MethodEnv* env)
{
    // The option bits of the sort functions.
    setClassConstant(env, receiver, "CASEINSENSITIVE", AvmCore::uintToAtom(1));
    setClassConstant(env, receiver, "DESCENDING", AvmCore::uintToAtom(2));
    setClassConstant(env, receiver, "UNIQUESORT", AvmCore::uintToAtom(4));
    setClassConstant(env, receiver, "RETURNINDEXEDARRAY", AvmCore::uintToAtom(8));
    setClassConstant(env, receiver, "NUMERIC", AvmCore::uintToAtom(16));
    setClassConstant(env, receiver, "length", integer(1));
    const PrototypeFunction functions[] = {
        { "join", methodIndex_Array_closure_join },
        { "pop", methodIndex_Array_closure_pop },
        { "toString", methodIndex_Array_closure_toString },
        { "toLocaleString", methodIndex_Array_closure_toLocaleString },
        { "push", methodIndex_Array_closure_push },
        { "reverse", methodIndex_Array_closure_reverse },
        { "concat", methodIndex_Array_closure_concat },
        { "shift", methodIndex_Array_closure_shift },
        { "slice", methodIndex_Array_closure_slice },
        { "unshift", methodIndex_Array_closure_unshift },
        { "splice", methodIndex_Array_closure_splice },
        { "sort", methodIndex_Array_closure_sort },
        { "sortOn", methodIndex_Array_closure_sortOn },
        { "indexOf", methodIndex_Array_closure_indexOf },
        { "lastIndexOf", methodIndex_Array_closure_lastIndexOf },
        { "every", methodIndex_Array_closure_every },
        { "filter", methodIndex_Array_closure_filter },
        { "forEach", methodIndex_Array_closure_forEach },
        { "map", methodIndex_Array_closure_map },
        { "some", methodIndex_Array_closure_some },
    };
    installPrototypeFunctions(env, receiver->prototypePtr(), functions);
    dontEnumPrototype(receiver->prototypePtr());
    return undefinedAtom;
}

} // namespace pondrak::corelib
