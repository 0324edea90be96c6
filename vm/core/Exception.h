#pragma once

#include "vm/core/Atom.h"

#include <csetjmp>
#include <cstdint>

namespace pondrak {

class AvmCore;

// A thrown script value on its way to a handler.
struct Exception {
    enum Flags : int32_t {
        // No script handler may catch it.
        Uncatchable = 1,
        // The debugger has already been shown it.
        SeenByDebugger = 2,
        // Not reported to telemetry.
        SuppressTelemetry = 4,
    };

    Atom atom { undefinedAtom };
    int32_t flags { 0 };
};

// A try record on the machine stack, linked into the core's chain. Arm it with setjmp on
// jumpBuffer through beginTry; a throw long-jumps back with the exception stored in the
// core. Nothing with a destructor may live between arming and landing.
struct ExceptionFrame {
    enum CatchAction : int32_t {
        CatchAll = 0,
        CatchAllQuietly = 1,
        // Beyond this frame an exception counts as uncaught.
        Boundary = 2,
        Transparent = 3,
        // Script code runs below; its methods' handler tables decide.
        ScriptHandlers = 4,
    };

    void beginTry(AvmCore* core, CatchAction action);
    void endTry();
    // Stores the exception in the core, unlinks the frame and jumps to it.
    [[noreturn]] void throwTo(Exception* exception);

    std::jmp_buf jumpBuffer;
    AvmCore* core { nullptr };
    ExceptionFrame* previous { nullptr };
    struct MethodFrame* savedMethodFrame { nullptr };
    CatchAction catchAction { CatchAll };
};

} // namespace pondrak
