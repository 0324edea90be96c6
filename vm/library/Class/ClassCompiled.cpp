// The compiled methods of Class.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

Atom Class_iinit(ClassClosure* receiver, MethodEnv* env)
{
    // Only Object's constructor, which does nothing.
    return undefinedAtom;
}

Atom Class_cinit(ClassClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "length", integer(1));
    return undefinedAtom;
}

} // namespace pondrak::corelib
