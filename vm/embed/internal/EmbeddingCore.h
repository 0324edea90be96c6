#pragma once

#include "gc/EnterFrame.h"
#include "vm/library/CoreLibrary.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace pondrak::embed {

// The script-timeout watchdog: a thread that wakes periodically and, when the armed deadline
// has passed, raises the core's script-timeout interrupt. The running script notices it at
// its next interrupt check. The deadline, the armed flag and the second chance are shared
// with the script thread under one lock; the interrupt is a plain store into the core.
//
// While a script runs the watchdog is registered with the entry frame: an out-of-memory abort
// detaches it from the core before the heap's memory, the core's among it, goes.
class ScriptWatchdog : public grumel::AbortUnwindObject {
public:
    ScriptWatchdog(AvmCore* core, uint32_t limitMillis);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // Arms the deadline when none is armed: true when this call armed it, so that the
    // entry that armed it is the one that disarms it.
    bool arm();
    // Disarms the deadline and drops a timeout interrupt the script did not reach.
    void disarm();
    // The script thread's side of a timeout. The first gives the script a second chance: the
    // deadline is re-armed and false comes back (error 1502); any later one answers true
    // (the uncatchable 1503). The second chance is never given back.
    bool expire();
    // Detaches the watchdog from the core for good.
    void abortUnwind() override;

private:
    using Clock = std::chrono::steady_clock;
    void watch();

    AvmCore* m_core;
    std::chrono::milliseconds m_limit;
    // How often the thread looks at the deadline: once a second, more often for short limits.
    std::chrono::milliseconds m_period;
    std::mutex m_lock;
    std::condition_variable m_wake;
    Clock::time_point m_deadline {};
    bool m_armed { false };
    bool m_secondChance { false };
    bool m_stopping { false };
    std::thread m_thread;
};

// The engine's core: interrupts and stack overflows become script errors, as the player's
// core turns them. Deep recursion ends in error 1023 well before the machine stack does:
// the limit lies a reserve above the stack's end, and while the error is made and thrown
// the reserve is open to it.
class EmbeddingCore : public LibraryAvmCore {
public:
    // stackEnd: the lowest address of the stack the core runs on, 0 when unknown.
    EmbeddingCore(grumel::GC* gc, uintptr_t stackEnd);

    void setWatchdog(ScriptWatchdog* watchdog) { m_watchdog = watchdog; }
    ScriptWatchdog* watchdog() const { return m_watchdog; }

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
    ScriptWatchdog* m_watchdog { nullptr };
};

// Under a debugger error messages carry their text and the interpreter keeps the call stack
// that errors capture as their stack trace; this one only asks for that.
class EmbeddingDebugger : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

} // namespace pondrak::embed
