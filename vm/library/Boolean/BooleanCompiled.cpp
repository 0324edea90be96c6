// The compiled methods of Boolean.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

String* Boolean_GS3_toString(bool receiver, MethodEnv* env)
{
    return receiver ? env->toplevel()->core()->strings().true_ : env->toplevel()->core()->strings().false_;
}

bool Boolean_GS3_valueOf(bool receiver, MethodEnv* env)
{
    return receiver;
}

Atom Boolean_cinit(BooleanClass* receiver, MethodEnv* env)
{
    return initWrapperClass(env, receiver, integer(1),
        { { "toString", methodIndex_Boolean_closure_toString }, { "valueOf", methodIndex_Boolean_closure_valueOf } });
}

} // namespace pondrak::corelib
