#pragma once

// The errors that environments, invokers and the execution manager raise, thrown through
// the toplevel of the code that raised them. They never return.

#include "vm/core/Atom.h"
#include "vm/core/ErrorCodes.h"

#include <cstdint>

namespace pondrak {

class MethodEnv;
class String;
class Toplevel;
class VTable;
struct AbcFault;

// The error classes the execution layer throws.
enum class ScriptErrorClass : uint8_t { Error, TypeError, ReferenceError, VerifyError, ArgumentError, RangeError };

[[noreturn]] void throwScriptError(Toplevel* toplevel, ScriptErrorClass errorClass, int32_t errorId,
    String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr);

// A fault of the loader or the verifier as the script error it raises: VerifyError, or
// ReferenceError for an ambiguous name. Made before the throw, so that nothing with a
// destructor lives when the error leaves.
struct ScriptError {
    ScriptErrorClass errorClass { ScriptErrorClass::Error };
    int32_t errorId { 0 };
    String* arg1 { nullptr };
    String* arg2 { nullptr };
    String* arg3 { nullptr };
};
ScriptError scriptErrorOf(Toplevel* toplevel, const AbcFault& fault);
[[noreturn]] void throwScriptError(Toplevel* toplevel, const ScriptError& error);

// The printed name of a method as a String.
String* methodNameString(Toplevel* toplevel, const class MethodInfo* method);

} // namespace pondrak
