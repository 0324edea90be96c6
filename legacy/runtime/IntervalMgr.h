#pragma once

#include "legacy/core/CorePlayer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace legacy {

class ScriptObjectHandle;

// The clock and frame timing a player gives its timers.
class TimerClock {
public:
    virtual ~TimerClock() = default;
    virtual double now() const = 0;
    virtual double frameInterval() const = 0;
    virtual double nextFrameTime() const = 0;
    // Whether intervals below one 60 Hz tick count as one tick.
    virtual bool capsTimers() const { return true; }
};

constexpr double kTimerTick = 16.666666666666668;

// One repeating or one-shot timer. Subclasses say what a firing calls.
class IntervalTimer {
public:
    IntervalTimer(bool repeat, TimerClock* clock, int movie, int securityDomain, double interval);
    virtual ~IntervalTimer() = default;

    virtual void fire() = 0;
    virtual void checkAlive() { }

    double effectiveInterval() const;
    double dueTime() const;
    void schedule();

    double interval;
    double nextTime { 0 };
    bool cancelled { false };
    bool repeat;
    int movie;
    int securityDomain;
    int passStamp { 0 };
    bool pattern[32] {};
    double alignedTime { 0 };
    bool alignedToFrame { false };
    bool started { false };
    bool fast { false };

protected:
    TimerClock* m_clock;
};

// The timer of the legacy setInterval and setTimeout: a method of a target, or a function.
class LegacyIntervalTimer : public IntervalTimer {
public:
    LegacyIntervalTimer(CorePlayer* player, TimerClock* clock, bool repeat, ScriptObject* target, foundation::StringRep16* method,
        const ScriptAtom* args, int32_t argc, double interval, int movie);
    void fire() override;
    void checkAlive() override;

private:
    CorePlayer* m_player;
    ScriptObjectHandle* m_target;
    // Counts a target that is no clip, so that a reap leaves an object only the timer holds; a clip's
    // handle finds it by its path.
    RCScriptAtom m_heldTarget;
    foundation::StringRep16* m_method;
    std::vector<std::unique_ptr<RCScriptAtom>> m_args;
};

class IntervalMgr {
public:
    IntervalMgr(CorePlayer* player, TimerClock* clock)
        : m_player(player)
        , m_clock(clock)
    {
    }

    bool addTimer(std::unique_ptr<IntervalTimer> timer, double* id);
    void fireAll();
    void fireFast();
    void clearInterval(double id, int securityDomain);
    void cancelForMovie(int movie);
    void clear() { m_timers.clear(); }
    IntervalTimer* find(double id) const;
    size_t count() const { return m_timers.size(); }
    int fastCount() const { return m_fastCount; }

    // The legacy natives: method 0 setInterval, 1 clearInterval, 2 setTimeout.
    void native(NativeCallInfo& call, int movie, int securityDomain);

private:
    void fireOne(IntervalTimer* timer, bool fastOnly);
    void firePass(bool fastOnly);
    void purgeCancelled();
    void recountFast();

    CorePlayer* m_player;
    TimerClock* m_clock;
    std::map<double, std::unique_ptr<IntervalTimer>> m_timers;
    double m_nextId { 1.0 };
    int m_fastCount { 0 };
    double m_countedFrameInterval { 0 };
    int m_pass { 0 };
    bool m_firingAll { false };
    bool m_firingFast { false };
};

} // namespace legacy
