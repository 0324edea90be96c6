#include "vm/exec/execution/ScriptErrors.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/AbcFault.h"

#include <string>

namespace pondrak {

void throwScriptError(Toplevel* toplevel, ScriptErrorClass, int32_t errorId, String*, String*, String*)
{
    // FIXME: the toplevel's throwers of each error class with the message arguments; until the
    // toplevel has them the error travels by its number alone.
    toplevel->throwError(errorId);
}

void throwAbcFault(Toplevel* toplevel, const AbcFault& fault)
{
    AvmCore* core = AvmCore::getActiveCore();
    auto text = [&](const std::string& name, int64_t number) {
        std::string value = name.empty() ? std::to_string(number) : name;
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
    };
    ScriptErrorClass errorClass = fault.errorClass() == AbcErrorClass::ReferenceError ? ScriptErrorClass::ReferenceError
                                                                                      : ScriptErrorClass::VerifyError;
    throwScriptError(
        toplevel, errorClass, fault.errorId, text(fault.name, fault.first), text(fault.otherName, fault.second));
}

void throwNotImplemented(Toplevel* toplevel, const char* what)
{
    AvmCore* core = AvmCore::getActiveCore();
    String* name = core ? core->newStringLatin1(what) : nullptr;
    throwScriptError(toplevel, ScriptErrorClass::Error, execerror::kNotImplemented, name);
}

} // namespace pondrak
