#include "vm/library/CompiledSupport.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/Toplevel.h"
#include "vm/natives/NotImplemented.h"
#include "vm/natives/NumberClass.h"

namespace pondrak {

Toplevel* nativeToplevelOf(MethodEnv* env)
{
    return env->toplevel();
}

NumberClass* numberClassOf(MethodEnv* env)
{
    return static_cast<NumberClass*>(nativeToplevelOf(env)->builtinClass(BuiltinClassId::Number));
}

} // namespace pondrak
