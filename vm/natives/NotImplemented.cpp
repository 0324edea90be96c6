#include "vm/library/NotImplemented.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

void throwNotImplemented(const char* methodName)
{
    AvmCore* core = AvmCore::getActiveCore();
    if (Toplevel* toplevel = AvmCore::threadToplevel())
        toplevel->throwNotImplementedError(methodName);
    core->throwAtom(core->formatErrorMessage(kNotImplementedError, core->newStringLatin1(methodName))->toAtom());
}

} // namespace pondrak
