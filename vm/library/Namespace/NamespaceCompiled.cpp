// The compiled methods of Namespace.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Namespace/NamespaceNatives.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

Atom Namespace_cinit(NamespaceClass* receiver, MethodEnv* env)
{
    return initWrapperClass(env, receiver, integer(2),
        { { "valueOf", methodIndex_Namespace_closure_valueOf },
            { "toString", methodIndex_Namespace_closure_toString } });
}

} // namespace pondrak::corelib
