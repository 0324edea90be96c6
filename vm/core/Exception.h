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

// A try record on the machine stack, linked into the core's chain. Arm it with beginTry,
// then setjmp on jumpBuffer; a throw long-jumps back with the exception stored in the core,
// and the landing code calls beginCatch first. Disarm with endTry on every normal exit.
// Nothing with a destructor may live between arming and landing: the jump skips it.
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

    // Links the frame in as the core's newest and saves the state a landing restores. Also
    // re-arms a frame after its handler was chosen.
    void beginTry(AvmCore* core, CatchAction action);
    // Unlinks the frame and restores the scratch top, the interpreter's stack top and the
    // method frame of the arming.
    void endTry();
    // Stores the exception in the core, unlinks the frame and jumps to it.
    [[noreturn]] void throwTo(Exception* exception);
    // The first step after landing: the chain, the method frame, the collector's scratch area
    // and the interpreter's stack area return to their state at arming, and the core's catch
    // hook sees the action.
    void beginCatch();
    // The same for a landing in a call entered after the arming and still running (the
    // interpreter runs calls in one frame of the machine stack): the method frame, the
    // call-stack top, the scratch top and the interpreter's stack top become that call's.
    void beginCatchInside(
        struct MethodFrame* methodFrame, struct CallStackNode* callStack, char* scratchTop, char* interpreterTop);
    // For a frame armed inside calls that it is to outlive: a landing (through beginCatch)
    // and endTry restore this state of an outer call instead of the state at arming.
    void restoreOnLanding(
        struct MethodFrame* methodFrame, struct CallStackNode* callStack, char* scratchTop, char* interpreterTop)
    {
        savedMethodFrame = methodFrame;
        savedCallStack = callStack;
        savedScratchTop = scratchTop;
        savedInterpreterTop = interpreterTop;
    }

    std::jmp_buf jumpBuffer;
    AvmCore* core { nullptr };
    ExceptionFrame* previous { nullptr };
    struct MethodFrame* savedMethodFrame { nullptr };
    // The top of the collector's scratch area at arming; per-call areas taken after it are
    // released by a landing.
    char* savedScratchTop { nullptr };
    // The top of the interpreter's stack area at arming (AvmCore::interpreterStack), which
    // holds the frames of the calls a dispatch loop runs in place.
    char* savedInterpreterTop { nullptr };
    // The debugger's and sampler's call-stack top at arming.
    struct CallStackNode* savedCallStack { nullptr };
    CatchAction catchAction { CatchAll };
    // Whether an exception that passes this frame is caught further out: the answer of the
    // nearest outer frame that decides (CatchAll and CatchAllQuietly catch, a Boundary does
    // not), false when none does. Kept at arming, so that asking costs one step however
    // many frames are armed: a deep recursion that catches and rethrows stays linear.
    bool caughtFurtherOut { false };

    // Whether an exception thrown to this frame counts as caught.
    bool catchesEventually() const
    {
        switch (catchAction) {
        case CatchAll:
        case CatchAllQuietly:
            return true;
        case Boundary:
            return false;
        default:
            return caughtFurtherOut;
        }
    }
};

} // namespace pondrak
