/*
 * Raises script errors through the toplevel, from an error id with its arguments or from a loader
 * fault. A fault takes two steps: scriptErrorOf turns it into a ScriptError that holds only plain
 * values and String pointers, and the overload taking that value passes its fields to the main
 * thrower.
 */
#include "vm/exec/execution/ScriptErrors.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/AbcFault.h"
#include "vm/core/VTable.h"

#include <string>

namespace pondrak {

void throwScriptError(
    Toplevel* toplevel, ScriptErrorClass errorClass, int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    // Verify errors stop a verify-only run; the toplevel's thrower knows how.
    if (errorClass == ScriptErrorClass::VerifyError)
        toplevel->throwVerifyError(errorId, arg1, arg2, arg3);
    // Indexed by the enumerator's value, so the order must stay that of ScriptErrorClass:
    // RangeError is 5 and picks the sixth entry.
    static constexpr BuiltinClassId classes[]
        = { BuiltinClassId::Error, BuiltinClassId::TypeError, BuiltinClassId::ReferenceError,
              BuiltinClassId::VerifyError, BuiltinClassId::ArgumentError, BuiltinClassId::RangeError };
    toplevel->throwErrorOfClass(classes[size_t(errorClass)], errorId, arg1, arg2, arg3);
    // An override of the virtual thrower that returned would break every caller.
    std::abort();
}

ScriptError scriptErrorOf(Toplevel* toplevel, const AbcFault& fault)
{
    AvmCore* core = toplevel->core();
    // The name wins over the number: an empty name with number 7 gives the text "7".
    auto text = [&](const std::string& name, int64_t number) {
        std::string value = name.empty() ? std::to_string(number) : name;
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
    };
    // Any fault class other than ReferenceError becomes a VerifyError.
    ScriptErrorClass errorClass = fault.errorClass() == AbcErrorClass::ReferenceError ? ScriptErrorClass::ReferenceError
                                                                                      : ScriptErrorClass::VerifyError;
    // The third argument has no number to fall back on, so an empty name gives null instead of the
    // text "0".
    String* third = fault.thirdName.empty() ? nullptr : text(fault.thirdName, 0);
    return { errorClass, fault.errorId, text(fault.name, fault.first), text(fault.otherName, fault.second), third };
}

void throwScriptError(Toplevel* toplevel, const ScriptError& error)
{
    throwScriptError(toplevel, error.errorClass, error.errorId, error.arg1, error.arg2, error.arg3);
}

String* methodNameString(Toplevel* toplevel, const MethodInfo* method)
{
    std::string name = method->buildName();
    return toplevel->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
}

} // namespace pondrak
