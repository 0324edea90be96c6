#include "vm/natives/NotImplemented.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

void throwNotImplemented(const char* methodName)
{
    AvmCore* core = AvmCore::getActiveCore();
    String* name = core->newStringLatin1(methodName);
    if (Toplevel* toplevel = AvmCore::threadToplevel())
        toplevel->throwError(kNotImplementedError, name);
    core->throwAtom(core->formatErrorMessage(kNotImplementedError, name)->toAtom());
}

} // namespace pondrak
