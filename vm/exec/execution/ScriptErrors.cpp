#include "vm/exec/execution/ScriptErrors.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/AbcFault.h"

#include <cstdlib>
#include <string>

namespace pondrak {

void throwScriptError(
    Toplevel* toplevel, ScriptErrorClass errorClass, int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    BuiltinClassId classId = BuiltinClassId::Error;
    switch (errorClass) {
    case ScriptErrorClass::Error:
        break;
    case ScriptErrorClass::TypeError:
        classId = BuiltinClassId::TypeError;
        break;
    case ScriptErrorClass::ReferenceError:
        classId = BuiltinClassId::ReferenceError;
        break;
    case ScriptErrorClass::VerifyError:
        toplevel->throwVerifyError(errorId, arg1, arg2, arg3);
    case ScriptErrorClass::ArgumentError:
        classId = BuiltinClassId::ArgumentError;
        break;
    case ScriptErrorClass::RangeError:
        classId = BuiltinClassId::RangeError;
        break;
    }
    toplevel->throwErrorOfClass(classId, errorId, arg1, arg2, arg3);
    // An override of the virtual thrower that returned would break every caller.
    std::abort();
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
