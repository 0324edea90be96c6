#include "vm/library/CompiledSupport.h"

#include "vm/core/MethodEnv.h"
#include "vm/core/Toplevel.h"
#include "vm/natives/NumberClass.h"

namespace pondrak {

NumberClass* numberClassOf(MethodEnv* env)
{
    return static_cast<NumberClass*>(env->toplevel()->builtinClass(BuiltinClassId::Number));
}

} // namespace pondrak
