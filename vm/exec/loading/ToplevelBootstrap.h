#pragma once

#include "vm/exec/AbcFault.h"

#include <memory>
#include <optional>
#include <vector>

namespace pondrak {

class AbcEnv;
class LoaderCore;
class MethodEnv;
class Namespace;
class PoolObject;
class ScopeChain;
class Toplevel;
class VTable;

// The script environments of one block: a dispatch table per script and the environment of
// each script's initializer. The last script is the entry point.
struct ScriptEnvironments {
    ScriptEnvironments();
    ~ScriptEnvironments();
    ScriptEnvironments(ScriptEnvironments&&) noexcept;
    ScriptEnvironments& operator=(ScriptEnvironments&&) noexcept;

    std::vector<std::unique_ptr<VTable>> tables;
    // The scope chain of each script's table: empty, as a script runs in no outer scope.
    std::vector<std::unique_ptr<ScopeChain>> scopes;
    MethodEnv* entryPoint { nullptr };
    std::vector<MethodEnv*> scripts; // In the order they were made: the entry point first.
};

// The dispatch tables that a toplevel wires by hand, since neither Object nor Class can be
// made by the other before both exist, and the builtin block's script environments.
struct ToplevelTables {
    std::unique_ptr<AbcEnv> abcEnv;
    std::unique_ptr<VTable> objectInstances; // No base.
    std::unique_ptr<VTable> classInstances; // Base: Object's instances.
    std::unique_ptr<VTable> objectClass; // Base: Class's instances; its instances are Object's.
    std::unique_ptr<VTable> classClass; // Base: Class's instances; its instances are Class's.
    ScriptEnvironments scripts;
    // The scope chains of the two class objects and their instances: the entry point's
    // global scope, then Object's class object, then Class's.
    std::unique_ptr<ScopeChain> objectClassScope; // [script]
    std::unique_ptr<ScopeChain> objectScope; // [script, Object]
    std::unique_ptr<ScopeChain> classClassScope; // [script, Object]
    std::unique_ptr<ScopeChain> classScope; // [script, Object, Class]

    ToplevelTables();
    ~ToplevelTables();
};

// Builds the tables of a new toplevel over the builtin block (the first block the core
// parsed, which gave the core its Object and Class types). Faults of the types come back.
std::optional<AbcFault> bootstrapToplevel(LoaderCore* core, PoolObject* builtinPool, Toplevel* toplevel,
    ToplevelTables& out, Namespace* defaultXmlNamespace = nullptr);

// Makes the script environments of a block: the entry point (its last script) first, then
// the others in order, each on a dispatch table based on Object's instance table.
std::optional<AbcFault> prepareActionPool(
    AbcEnv* abcEnv, VTable* objectInstances, Toplevel* toplevel, ScriptEnvironments& out);

} // namespace pondrak
