#pragma once

// A core for the execution benchmarks, entered as the player enters it (an entry frame whose
// current collector is the core's), with the same-run ratio reporting of the core benchmarks.

#include "bench/vmcore/CoreBenchWorld.h"

#include "tests/support/EnteredCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include <cstdlib>

namespace pondrak::bench {

// Unlike the core benchmarks' core, interrupts and overflows throw, as a script would see them.
class ExecBenchCore : public AvmCore {
public:
    ExecBenchCore(grumel::GC* gc, int32_t apiVersionSeries)
        : AvmCore(gc, apiVersionSeries)
    {
    }
    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void interrupt(Toplevel*, int32_t) override { throwAtom(undefinedAtom); }
    void stackOverflow(Toplevel*) override { throwAtom(undefinedAtom); }
};

class BenchObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom defaultValue() override { return undefinedAtom; }
    String* toString() override { return nullptr; }
};

using ExecWorld = test::EnteredCore<ExecBenchCore>;

// The benchmarks raise no script error; one that is raised ends the run.
class AbortingToplevel : public Toplevel {
public:
    using Toplevel::Toplevel;
    [[noreturn]] void throwErrorOfClass(BuiltinClassId, int32_t, String*, String*, String*) override { std::abort(); }
};

} // namespace pondrak::bench
