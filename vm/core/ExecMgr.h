#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AbcEnv;
class MethodEnv;
class MethodInfo;
class ScriptObject;
class Toplevel;
class VTable;

// The execution manager as the core sees it: it decides how each method runs and installs
// the entries of methods and environments. The execution layer implements it; the core
// keeps one and destroys it with itself.
class ExecMgr {
public:
    virtual ~ExecMgr() = default;

    // Records the method's policy and clears its entries; installs the first-call entries
    // when its signature is already resolved.
    virtual void initMethod(MethodInfo* method) = 0;
    // The environment's native entry becomes the binding entry.
    virtual void initMethodEnv(MethodEnv* env) = 0;
    // Installs the first-call entries.
    virtual void onSignatureResolved(MethodInfo* method) = 0;
    virtual void onVTableResolved(VTable* vtable) = 0;
    // Verify-all mode: verifies every method reachable from the block's scripts.
    virtual void onAbcPrepared(Toplevel* toplevel, AbcEnv* abcEnv) = 0;
    // Calls with the elements of an Array as the arguments (Function.apply).
    virtual Atom invokeWithArray(MethodEnv* env, Atom receiver, ScriptObject* array) = 0;
    // Calls with an argument vector that does not hold the receiver (Function.call).
    virtual Atom invokeWithArgs(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv) = 0;
};

} // namespace pondrak
