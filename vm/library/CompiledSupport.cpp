#include "vm/library/CompiledSupport.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/Toplevel.h"
#include "vm/natives/NotImplemented.h"
#include "vm/natives/NumberClass.h"

namespace pondrak {

NativeToplevel* nativeToplevelOf(MethodEnv* env)
{
    // Library methods run in the toplevels that answer the natives; any other toplevel
    // cannot serve them yet.
    if (auto* toplevel = dynamic_cast<NativeToplevel*>(env->toplevel()))
        return toplevel;
    throwNotImplemented("Toplevel");
}

NumberClass* numberClassOf(MethodEnv* env)
{
    return static_cast<NumberClass*>(nativeToplevelOf(env)->builtinClass(BuiltinClassId::Number));
}

} // namespace pondrak
