#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/loading/ToplevelBootstrap.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/Math/MathNatives.h"
#include "vm/library/Number/NumberNatives.h"

#include <memory>
#include <optional>
#include <vector>

namespace pondrak {

class AbcEnv;
namespace serialization {
class SerializationHost;
}
class CoreClasses;
class DomainEnv;
class MethodEnv;
class PoolObject;

// Parses the core library's compiled-in block into the builtin domain of a loader, with its
// native method and class tables, and marks every method of the pool non-interruptible.
// A block is parsed once per core: a second call answers the first pool.
AbcLoadResult loadCoreLibrary(LoaderCore* core);

class LibraryAvmCore;

// A toplevel over the core library's builtin pool: the dispatch tables and script
// environments its bootstrap wired, and the class objects that the natives reach by
// builtin class number. Errors the toplevel throws by number are Errors.
class LibraryToplevel : public Toplevel {
public:
    explicit LibraryToplevel(LibraryAvmCore* core);
    ~LibraryToplevel() override;

    ClassClosure* builtinClass(BuiltinClassId id) override;
    CoreClasses& coreClasses() { return *m_coreClasses; }
    // The class object the bootstrap's builtin class table answers, null before it runs.
    ClassClosure* bootstrappedClass(BuiltinClassId id);
    // The class object that the script defining the class bound in its global, null while
    // that script has not run; never runs it.
    ClassClosure* scriptBoundClass(BuiltinClassId id);
    // Whether the library's script initializers run as their definitions are first asked
    // for, the top level's at start-up: then every class object is the one its script made.
    bool runsScriptInitializers() const { return m_runsScriptInitializers; }
    void setRunsScriptInitializers(bool runs) { m_runsScriptInitializers = runs; }

    ToplevelTables& tables() { return m_tables; }
    // Lets the execution manager make this toplevel's function objects; the toplevel takes
    // its registration back when it goes.
    void registerFunctionFactory();

    // Prepares a parsed block to run in this toplevel, its code seeing the domain
    // environment: the block's environment (into abcEnv), its scripts' environments (into
    // scripts, and registered with the domain manager) and the execution manager told of it.
    std::optional<AbcFault> prepareBlock(
        PoolObject* pool, DomainEnv* domainEnv, std::unique_ptr<AbcEnv>& abcEnv, ScriptEnvironments& scripts);

    // The environment of the block's entry point, its last script.
    // Binds the core class of the id into the top level's global slot of its name when that
    // slot is empty.
    void bindGlobalClass(BuiltinClassId id);
    MethodEnv* entryPoint() const { return m_tables.scripts.entryPoint; }

    // What the host adds to serialisation here (AMF0, its classes in AMF 3); null by default.
    // The host outlives the toplevel or sets null first.
    serialization::SerializationHost* serializationHost() const { return m_serializationHost; }
    void setSerializationHost(serialization::SerializationHost* host) { m_serializationHost = host; }

    MathClass* mathClass();
    NumberClass* numberClass();
    IntClass* intClass();
    UIntClass* uintClass();
    // The class object of Error or of a standard subclass.
    NativeErrorClass* errorClass(BuiltinClassId id);

private:
    // Error 1001 naming the class, for class objects that are not built yet.
    [[noreturn]] void throwClassNotImplemented(BuiltinClassId id);

    LibraryAvmCore* m_libraryCore;
    ToplevelTables m_tables;
    // The class objects whose natives exist.
    std::unique_ptr<CoreClasses> m_coreClasses;
    bool m_functionsRegistered { false };
    bool m_runsScriptInitializers { false };
    serialization::SerializationHost* m_serializationHost { nullptr };
    // Where each class is bound: its script's type and the slot in that script's global.
    struct ClassBinding {
        Traits* script { nullptr };
        uint32_t slot { 0 };
    };
    std::vector<ClassBinding> m_classBindings;
};

// A core that carries the core library: initBuiltinPool loads the compiled-in block into
// its builtin pool, and initToplevel makes a toplevel over that pool. The host (the player,
// a worker, a test) derives from it and answers the core's host questions.
class LibraryAvmCore : public AvmCore {
public:
    LibraryAvmCore(grumel::GC* gc, int32_t series);
    ~LibraryAvmCore() override;

    // Loads the core library; a fault of the compiled-in block is answered, not thrown.
    std::optional<AbcFault> initBuiltinPool();
    // A new toplevel over the builtin pool, with the bootstrap's tables and class objects;
    // null with the fault when the pool cannot be bootstrapped. The core owns its toplevels,
    // and the first becomes the calling thread's toplevel. With Run the top level's initializer
    // runs at once and every other script's when one of its definitions is first asked for, so
    // that each class has one class object, the one its script bound; their script errors go to
    // the caller's exception frame. With None they are deferred: the core classes make the
    // classes the VM needs on first use (FIXME: hosts and tests written for that mode still ask
    // for it).
    LibraryToplevel* initToplevel(BuiltinInitialization initialization, std::optional<AbcFault>* fault = nullptr);

    // Loads every block that the descriptor of a loaded block depends on and that this core
    // has not loaded yet into the domain of the domain environment, and prepares it to run
    // in the toplevel. A block's own dependencies come before it, as its classes may extend
    // theirs. The first fault ends the walk and comes back.
    std::optional<AbcFault> loadDependentAbcs(LibraryToplevel* toplevel, DomainEnv* domainEnv);

    LoaderCore& loader() { return m_loader; }
    PoolObject* builtinPool() const { return m_builtinPool; }

private:
    // The typed vector classes print as Vector.<Number>, Vector.<int>, Vector.<uint> and
    // Vector.<*> wherever a class name is shown.
    void nameVectorTypes();

    std::optional<AbcFault> loadDependentAbc(
        LibraryToplevel* toplevel, DomainEnv* domainEnv, CompiledAbcDescriptor* descriptor);

    LoaderCore m_loader;
    PoolObject* m_builtinPool { nullptr };
    std::vector<std::unique_ptr<LibraryToplevel>> m_toplevels;
    // The blocks loadDependentAbcs loaded: what the loader and the toplevel point into until
    // the core ends. Declared last, so that they go before the toplevels.
    struct DependentBlock {
        std::unique_ptr<CompiledAbcBinder> binder;
        std::unique_ptr<AbcEnv> abcEnv;
        ScriptEnvironments scripts;
    };
    std::vector<std::unique_ptr<DependentBlock>> m_dependentBlocks;
};

} // namespace pondrak
