#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace pondrak {

class AvmCore;

// The script-timeout watchdog of a core: a thread that wakes periodically and, when the armed
// deadline has passed (and is not paused), raises the core's script-timeout interrupt. The
// running script notices it at its next interrupt check. The deadline, the pause and the second
// chance are shared with the script thread under one lock; the interrupt is a plain store into
// the core.
//
// The limit is asked for at every arming and for the thread's pace, so a host whose limit
// changes (a movie's setting, a configuration) is followed without telling the watchdog.
class ScriptWatchdog {
public:
    ScriptWatchdog(AvmCore* core, std::function<uint32_t()> limitMillis);
    virtual ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // Arms the deadline when none is armed: true when this call armed it, so that the entry
    // that armed it is the one that disarms it.
    bool arm();
    // Disarms the deadline and drops a timeout interrupt the script did not reach.
    void disarm();
    // Stops counting (a modal wait the user is in) and, on resuming, moves the deadline on
    // by the time spent paused.
    void pause();
    void resume();
    bool isArmed();
    // Milliseconds left to the armed deadline (negative once passed); 0 when not armed.
    int64_t millisToDeadline();
    // The script thread's side of a timeout. The first gives the script a second chance: the
    // deadline is re-armed and false comes back (the catchable timeout error); any later one
    // answers true (the uncatchable one). The second chance is never given back.
    bool expire();
    // The script is ending for another reason: the deadline is dropped, the interrupt kept.
    void cancel();
    // Detaches the watchdog from the core for good: nothing is raised any more.
    void detach();

private:
    using Clock = std::chrono::steady_clock;
    void watch();
    std::chrono::milliseconds limit() const { return std::chrono::milliseconds(m_limitMillis()); }

    AvmCore* m_core;
    std::function<uint32_t()> m_limitMillis;
    std::mutex m_lock;
    std::condition_variable m_wake;
    Clock::time_point m_deadline {};
    Clock::time_point m_pauseStart {};
    bool m_armed { false };
    bool m_paused { false };
    bool m_secondChance { false };
    bool m_stopping { false };
    std::thread m_thread;
};

} // namespace pondrak
