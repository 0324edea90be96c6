// What the generated argument thunks of the library blocks ask of the VM: the handler of the
// running native, and the default values of native parameters that only the declaring pool
// can make.

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/execution/PoolConstants.h"
#include "vm/exec/interpreter/PoolNames.h"

namespace pondrak {

CompiledMethodProc nativeHandlerOf(MethodEnv* env)
{
    return env->method()->nativeRecord()->handler;
}

String* nativeDefaultString(MethodEnv* env, uint32_t index)
{
    return poolString(AvmCore::getActiveCore(), env->method()->pool(), index);
}

Namespace* nativeDefaultNamespace(MethodEnv* env, uint32_t index)
{
    return poolNamespace(AvmCore::getActiveCore(), env->method()->pool(), index);
}

} // namespace pondrak
