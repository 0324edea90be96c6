#include "vm/exec/execution/AotCalls.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/AotConversions.h"

namespace pondrak {

Atom aotCallValue(MethodFrame* frame, Atom function, int32_t argc, Atom* argv)
{
    ScriptObject* object = aotObjectOrNull(function);
    if (!object) {
        Toplevel* toplevel = aotToplevelOf(frame);
        toplevel->throwTypeError(kCallOfNonFunctionError, toplevel->core()->strings().value);
    }
    return object->call(argc - 1, argv);
}

Atom aotConstruct(MethodFrame* frame, Atom value, int32_t argc, Atom* argv)
{
    ScriptObject* object = aotObjectOrNull(value);
    if (!object)
        aotToplevelOf(frame)->throwTypeError(kConstructOfNonFunctionError);
    return object->construct(argc - 1, argv);
}

} // namespace pondrak
