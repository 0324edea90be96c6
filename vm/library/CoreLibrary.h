#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/loading/ToplevelBootstrap.h"
#include "vm/natives/ErrorClass.h"
#include "vm/natives/MathClass.h"
#include "vm/natives/NumberClass.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pondrak {

class MethodEnv;
class PoolObject;

// Parses the core library's compiled-in block into the builtin domain of a loader, with its
// native method and class tables, and marks every method of the pool non-interruptible.
// A block is parsed once per core: a second call answers the first pool.
AbcLoadResult loadCoreLibrary(LoaderCore* core);

class LibraryAvmCore;

// A toplevel over the core library's builtin pool: the dispatch tables and script
// environments its bootstrap wired, and the class objects that the natives reach by
// builtin class number.
class LibraryToplevel : public Toplevel, private BuiltinClassSource {
public:
    explicit LibraryToplevel(LibraryAvmCore* core);
    ~LibraryToplevel() override;

    ToplevelTables& tables() { return m_tables; }
    // The environment of the block's entry point, its last script.
    MethodEnv* entryPoint() const { return m_tables.scripts.entryPoint; }

private:
    // FIXME: the class objects of the builtin class table replace this source; until then
    // the classes whose natives exist are made here, and the others raise error 1001.
    ClassClosure* getClass(int32_t classId) override;
    // Error 1001 naming the class, for class objects that are not built yet.
    [[noreturn]] void throwClassNotImplemented(BuiltinClassId id);

    LibraryAvmCore* m_libraryCore;
    ToplevelTables m_tables;
    // The class objects made so far: the ones whose natives exist.
    std::unique_ptr<MathClass> m_math;
    std::unique_ptr<NumberClass> m_number;
    std::unique_ptr<IntClass> m_int;
    std::unique_ptr<UIntClass> m_uint;
    std::map<BuiltinClassId, std::unique_ptr<NativeErrorClass>> m_errorClasses;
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
    // A new toplevel over the builtin pool, with the bootstrap's tables; null with the
    // fault when the pool cannot be bootstrapped. The core owns its toplevels, and the
    // first becomes the calling thread's toplevel.
    LibraryToplevel* initToplevel(std::optional<AbcFault>* fault = nullptr);

    LoaderCore& loader() { return m_loader; }
    PoolObject* builtinPool() const { return m_builtinPool; }

private:
    LoaderCore m_loader;
    PoolObject* m_builtinPool { nullptr };
    std::vector<std::unique_ptr<LibraryToplevel>> m_toplevels;
};

} // namespace pondrak
