#pragma once

#include "gc/EnterFrame.h"
#include "vm/core/ScriptWatchdog.h"
#include "vm/library/CoreLibrary.h"

#include <cstdint>

namespace pondrak::embed {

// The core's script-timeout watchdog, which also leaves the entry frame's abort list: while a
// script runs the watchdog is registered with the entry frame, so that an out-of-memory abort
// detaches it from the core before the heap's memory, the core's among it, goes.
class UnwindingWatchdog : public ScriptWatchdog, public grumel::AbortUnwindObject {
public:
    UnwindingWatchdog(AvmCore* core, uint32_t limitMillis);
    void abortUnwind() override;
};

// The engine's core: interrupts and stack overflows become script errors, as the player's
// core turns them. Deep recursion ends in error 1023 well before the machine stack does:
// the limit lies a reserve above the stack's end, and while the error is made and thrown
// the reserve is open to it.
class EmbeddingCore : public LibraryAvmCore {
public:
    // stackEnd: the lowest address of the stack the core runs on, 0 when unknown.
    EmbeddingCore(grumel::GC* gc, uintptr_t stackEnd);

    void setWatchdog(UnwindingWatchdog* watchdog) { m_watchdog = watchdog; }
    UnwindingWatchdog* watchdog() const { return m_watchdog; }

    int32_t getDefaultAPI() override { return kLatestApiVersion; }
    void setStackLimitFromHost() override;
    void catchHook(int32_t) override;
    void interrupt(Toplevel* toplevel, int32_t reason) override;
    void stackOverflow(Toplevel* toplevel) override;

    // The lowest address of the calling thread's stack, 0 when the system does not say.
    static uintptr_t threadStackEnd();

private:
    // The part of the stack kept for the VM itself.
    static constexpr size_t kReserve = 1u << 20;

    [[noreturn]] void raise(Toplevel* toplevel, int32_t errorId);
    // Throws the error so that no script handler catches it: it ends the script.
    [[noreturn]] void raiseUncatchable(Toplevel* toplevel, int32_t errorId);

    uintptr_t m_stackEnd { 0 }; // 0: the stack is not checked.
    bool m_overflowing { false };
    UnwindingWatchdog* m_watchdog { nullptr };
};

// Under a debugger error messages carry their text and the interpreter keeps the call stack
// that errors capture as their stack trace; this one only asks for that.
class EmbeddingDebugger : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

} // namespace pondrak::embed
