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
// environments its bootstrap wired, and the natives' class objects that stand apart from the
// script class objects until they are bound: Math, Number, int, uint and the standard error
// classes, through which the toplevel throws its errors.
class LibraryToplevel : public Toplevel, private BuiltinClassSource {
public:
    explicit LibraryToplevel(LibraryAvmCore* core);
    ~LibraryToplevel() override;

    // Errors of the standard classes are made by their native class objects.
    [[noreturn]] void throwErrorOfClass(BuiltinClassId classId, int32_t errorId, String* arg1 = nullptr,
        String* arg2 = nullptr, String* arg3 = nullptr) override;

    ToplevelTables& tables() { return m_tables; }
    // The environment of the block's entry point, its last script.
    MethodEnv* entryPoint() const { return m_tables.scripts.entryPoint; }

    MathClass* mathClass();
    NumberClass* numberClass();
    IntClass* intClass();
    UIntClass* uintClass();
    // The class object of Error or of a standard subclass.
    NativeErrorClass* errorClass(BuiltinClassId id);

private:
    // FIXME: the builtin class table of script class objects replaces this source; until
    // the core library's class objects are made, every class asked for raises error 1001
    // naming it.
    ClassClosure* getClass(int32_t classId) override;
    void setClassIfEmpty(int32_t classId, ClassClosure* cls) override;

    LibraryAvmCore* m_libraryCore;
    ToplevelTables m_tables;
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
    // A new toplevel over the builtin pool, with the bootstrap's tables and class objects;
    // null with the fault when the pool cannot be bootstrapped. The core owns its toplevels,
    // and the first becomes the calling thread's toplevel. Running the builtin initializers
    // throws their script errors to the caller's exception frame; while the library's
    // initializers are not built they raise error 1001, so hosts ask for none of them to run.
    LibraryToplevel* initToplevel(BuiltinInitialization initialization, std::optional<AbcFault>* fault = nullptr);

    LoaderCore& loader() { return m_loader; }
    PoolObject* builtinPool() const { return m_builtinPool; }

private:
    LoaderCore m_loader;
    PoolObject* m_builtinPool { nullptr };
    std::vector<std::unique_ptr<LibraryToplevel>> m_toplevels;
};

} // namespace pondrak
