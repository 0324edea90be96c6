#pragma once

#include "vm/exec/AbcFault.h"

#include "gc/GCRoot.h"

#include <memory>
#include <optional>
#include <vector>

namespace pondrak {

class AbcEnv;
class BuiltinClassTable;
struct BuiltinTraits;
class ClassClosure;
class DomainEnv;
class LoaderCore;
class MethodEnv;
class Namespace;
class PoolObject;
class ScopeChain;
class ScriptObject;
class Toplevel;
class VTable;
enum class BuiltinClassId : int32_t;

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

    // With a toplevel: the builtin domain's environment, the class objects of Object and
    // Class, the entry point's global object and the toplevel's builtin class table.
    std::unique_ptr<DomainEnv> domainEnv;
    struct Objects {
        ClassClosure* objectClass { nullptr };
        ClassClosure* classClass { nullptr };
        ScriptObject* global { nullptr };
        BuiltinClassTable* builtinClasses { nullptr };
    } objects;
    // Keeps the objects alive: the tables live outside the collected heap.
    std::unique_ptr<grumel::GCRoot> objectsRoot;

    ToplevelTables();
    ~ToplevelTables();
};

// Which of the builtin initializers run while the toplevel is made: all of them in order;
// none (verify-only: nothing runs, and the Error class is not made); or Object's and Class's
// class initializers and the entry point's only after the execution manager was told of the
// block (late initialisation).
enum class BuiltinInitialization { Run, None, Late };

// Builds the tables of a new toplevel over the builtin block (the first block the core
// parsed, which gave the core its Object and Class types). Faults of the types come back.
// With a toplevel, also makes the class objects of Object and Class and the entry point's
// global object, runs the initializers as asked, and gives the toplevel its builtin class
// table over the entry point's environment.
std::optional<AbcFault> bootstrapToplevel(LoaderCore* core, PoolObject* builtinPool, Toplevel* toplevel,
    ToplevelTables& out, Namespace* defaultXmlNamespace = nullptr,
    BuiltinInitialization initialization = BuiltinInitialization::Run);

// Fills the core's table of builtin types from the builtin block: its classes' instance and
// class types by name, the loader's null and void types. The typed Vector classes get their
// builtin numbers here; XML and XMLList objects carry no dynamic table.
void fillBuiltinTraits(BuiltinTraits& out, LoaderCore* core, PoolObject* builtinPool);

// The class object of a builtin class: the class of that id in the builtin block, read from
// the global object of the script that defines it (its initializer run on first use).
ClassClosure* resolveBuiltinClass(MethodEnv* env, BuiltinClassId id);

// Makes the script environments of a block: the entry point (its last script) first, then
// the others in order, each on a dispatch table based on Object's instance table.
std::optional<AbcFault> prepareActionPool(
    AbcEnv* abcEnv, VTable* objectInstances, Toplevel* toplevel, ScriptEnvironments& out);

} // namespace pondrak
