#include "vm/library/CompiledSupport.h"

#include "vm/core/MethodEnv.h"
#include "vm/library/CoreLibrary.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak {

NumberClass* numberClassOf(MethodEnv* env)
{
    // The natives' Number class object lives in the toplevels that carry the core library.
    if (auto* toplevel = dynamic_cast<LibraryToplevel*>(env->toplevel()))
        return toplevel->numberClass();
    throwNotImplemented("Number");
}

} // namespace pondrak
