#pragma once

// What compiled code and the interpreter do with a method environment at run time: find
// names through its scopes, make the objects of a call, enumerate, and reach the base class
// of the receiver. Every error they raise is thrown through the environment's toplevel and
// never returns.

#include "vm/core/MethodEnv.h"

#include <cstdint>

namespace pondrak {

class AvmCore;

// The core the environment runs in: its toplevel's, or the active core for an environment
// without a toplevel (or none).
AvmCore* coreOfEnv(const MethodEnv* env);

// Making environments.
// The toplevel and the code context of an environment bound to the scope: those of the
// scope's dispatch table and block environment.
Toplevel* toplevelOfScope(const ScopeChain* scope);
CodeContext* codeContextOfScope(const ScopeChain* scope);
// The method's declaring type must be the type of the scope's dispatch table: writes
// "ERROR method declarer scopetype" to the core's console and throws VerifyError 1107
// otherwise. Makers call it before they allocate.
void checkScope(MethodInfo* method, ScopeChain* scope);
// Installs the entries of the environment and its method through the execution manager
// (without a running core: the entries that bind on first call).
void installEntries(MethodEnv* env);

// Errors of a call.
[[noreturn]] void argcError(MethodEnv* env, int32_t argc);
[[noreturn]] void throwArgumentCountError(MethodEnv* env, int32_t argc, String* name);
// TypeError 1010 for undefined, 1009 for everything else.
[[noreturn]] void throwNullOrUndefined(MethodEnv* env, Atom value);

// Scopes and definitions.
// The global object of the script that defines the name, its initializer run first when
// it has not run; ReferenceError 1065 when nothing defines it, 1008 when it is ambiguous.
ScriptObject* findDefinition(MethodEnv* env, const Multiname* name);
// The object that holds the name: the local scopes (scopeBase[0..depth-1], with-scopes
// from withBase up searched dynamically), the outer chain, then the global. Nothing found:
// ReferenceError 1065 when strict, else the global object.
Atom findProperty(MethodEnv* env, const ScopeChain* outer, const Atom* scopeBase, int32_t depth, const Multiname* name,
    bool strict, const Atom* withBase);
// The global object when the domain or the global's prototype chain knows the name, else
// the null atom.
Atom findGlobalProperty(MethodEnv* env, Atom global, const Multiname* name);
// The object when it or its prototype chain has the name, else the null atom.
Atom findWithScope(MethodEnv* env, Atom object, const Multiname* name);
// A namespace value canonicalised; anything else: TypeError 1080.
Namespace* internNamespace(MethodEnv* env, Atom value);

// Objects made for a call.
ScriptObject* createRest(MethodEnv* env, const Atom* argv, int32_t argc);
ScriptObject* createArguments(MethodEnv* env, const Atom* argv, int32_t argc);
ScriptObject* newActivation(MethodEnv* env);
ScriptObject* newActivationAndInit(MethodEnv* env);
// The dispatch table of the method's activation; null when the method needs none.
VTable* activationTable(MethodEnv* env);
// pairCount (name, value) pairs below top, topmost last.
ScriptObject* newObject(MethodEnv* env, const Atom* top, int32_t pairCount);
ScriptObject* newCatchObject(MethodEnv* env, Traits* traits);
// withBase, when not null, is the lowest captured with-scope: it and the values above it
// are searched dynamically by the function's lookups.
ScriptObject* newFunction(
    MethodEnv* env, MethodInfo* method, const Atom* scopes, int32_t scopeCount, const Atom* withBase = nullptr);
ClassClosure* newClass(MethodEnv* env, Traits* classTraits, Atom baseClass, const ScopeChain* outer, const Atom* scopes,
    int32_t scopeCount);
ScriptObject* lexicalScopes(MethodEnv* env);

// Accesses of the receiver's base class: the name looked up in the dispatch table of the
// base of the scope's type.
Atom callSuper(MethodEnv* env, const Multiname* name, int32_t argc, Atom* argv);
// The method of the base class that callSuper invokes when the name binds a method there;
// null for any other binding.
MethodEnv* superMethodEnv(MethodEnv* env, const Multiname* name);
Atom getSuper(MethodEnv* env, Atom object, const Multiname* name);
void setSuper(MethodEnv* env, Atom object, const Multiname* name, Atom value);

// Other instruction support.
void initProperty(MethodEnv* env, Atom object, const Multiname* name, Atom value, VTable* vtable);
// The true or false atom.
Atom deleteProperty(MethodEnv* env, Atom object, const Multiname* name);
Atom getPropertyInt(MethodEnv* env, Atom object, int32_t index);
Atom getPropertyUint(MethodEnv* env, Atom object, uint32_t index);
Atom getPropertyDouble(MethodEnv* env, Atom object, double index);
void setPropertyInt(MethodEnv* env, Atom object, int32_t index, Atom value);
void setPropertyUint(MethodEnv* env, Atom object, uint32_t index, Atom value);
void setPropertyDouble(MethodEnv* env, Atom object, double index, Atom value);
Atom getDescendants(MethodEnv* env, Atom object, const Multiname* name);
void checkFilter(MethodEnv* env, Atom value);

// Enumeration (for-in).
Atom nextName(MethodEnv* env, Atom object, int32_t index);
Atom nextValue(MethodEnv* env, Atom object, int32_t index);
int32_t nextNameIndex(MethodEnv* env, Atom object, int32_t index);
// The for-in step: advances index (and object, along the prototype chain); false when
// nothing is left, with object null.
bool hasNext2(MethodEnv* env, Atom& object, int32_t& index);

} // namespace pondrak
