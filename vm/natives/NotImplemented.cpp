#include "vm/natives/NotImplemented.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

void throwNotImplemented(const char* methodName)
{
    AvmCore* core = AvmCore::getActiveCore();
    String* name = core->newStringLatin1(methodName);
    // The toplevels that run the core library also answer the natives' questions; a bare
    // toplevel of the engine core has no error classes to offer.
    if (Toplevel* toplevel = AvmCore::threadToplevel())
        toplevel->throwErrorOfClass(BuiltinClassId::Error, kNotImplementedError, name);
    core->throwAtom(core->formatErrorMessage(kNotImplementedError, name)->toAtom());
}

} // namespace pondrak
