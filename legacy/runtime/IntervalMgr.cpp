/*
 * Runs script timers by the player's clock. The native entry checks a script's arguments and hands
 * a new timer to addTimer, which files it under a rising id; fireAll and fireFast then take a
 * snapshot of the ids and offer each timer to fireOne. A timer is rescheduled before its callback
 * runs. Cancelling only marks it, and purgeCancelled erases marked timers outside the firing loop,
 * so callbacks may cancel any timer, even their own. The pass number and each timer's stamp decide
 * whether a new timer must sit out a pass.
 */
#include "legacy/runtime/IntervalMgr.h"

#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"

#include <cmath>

namespace legacy {

IntervalTimer::IntervalTimer(bool repeatTimer, TimerClock* clock, int creator, int domain, double milliseconds)
    : interval(milliseconds)
    , repeat(repeatTimer)
    , movie(creator)
    , securityDomain(domain)
    , m_clock(clock)
{
    // Marks the 60 Hz ticks on which the interval runs out, carrying the remainder over. For 40 ms
    // the budget falls to 23.3, 6.7 and -10, so slot 2 is set; slots 4 and 7 follow.
    double effective = effectiveInterval();
    double budget = effective;
    for (bool& tick : pattern) {
        budget -= kTimerTick;
        tick = budget <= 0;
        if (tick)
            budget += effective;
    }
    schedule();
}

// On a capping clock an interval of 0 or 5 ms counts as one tick, about 16.7 ms.
double IntervalTimer::effectiveInterval() const
{
    if (m_clock->capsTimers() && interval < kTimerTick)
        return kTimerTick;
    return interval;
}

// nextTime is the start of the current wait, not its end, so the interval is added here. When
// frames are longer than the interval, the time aligned by schedule applies instead.
double IntervalTimer::dueTime() const
{
    if (m_clock->capsTimers() && m_clock->frameInterval() > effectiveInterval())
        return alignedTime;
    return nextTime + (m_clock->capsTimers() ? effectiveInterval() : interval);
}

void IntervalTimer::schedule()
{
    double now = m_clock->now();
    double effective = effectiveInterval();
    if (!started) {
        nextTime = now;
    } else {
        // The next wait starts at the due time, not at now, so lateness does not add up: due at
        // 1100 and fired at 1110, a 100 ms timer is next due at 1200.
        double due = dueTime();
        nextTime = due;
        // More than two intervals off, missed firings are dropped but the rhythm is kept: due
        // 1100, now 1450 and interval 100 give an offset of 50 and a nextTime of 1500.
        if (effective > 0 && std::fabs(now - nextTime) > 2 * effective) {
            double offset = std::fmod(due - now, effective);
            if (offset < 0)
                offset += effective;
            nextTime = now + offset;
        }
    }
    alignedToFrame = false;
    if (m_clock->frameInterval() > effective) {
        // 0.06 converts milliseconds to 60 Hz ticks. With nextTime 1000 and a 40 ms interval the
        // search starts at tick 61, slot 29; slot 31 is the first one set, so found is 63 and
        // alignedTime 1050.
        int64_t tick = static_cast<int64_t>((nextTime + 1) * 0.06);
        int64_t frameTick = static_cast<int64_t>(m_clock->nextFrameTime() * 0.06);
        int64_t found = tick + 1;
        for (int step = 0; step < 32; ++step, ++found) {
            if (pattern[found % 32])
                break;
        }
        // When the chosen tick is the next frame's, the frame's exact time is used so that the
        // timer comes due together with it.
        if (found == frameTick) {
            alignedTime = m_clock->nextFrameTime();
            alignedToFrame = true;
        } else {
            alignedTime = static_cast<double>(found) * kTimerTick;
        }
    }
    started = true;
}

LegacyIntervalTimer::LegacyIntervalTimer(CorePlayer* player, TimerClock* clock, bool repeatTimer, ScriptObject* target,
    foundation::StringRep16* method, const ScriptAtom* args, int32_t argc, double milliseconds, int creator)
    : IntervalTimer(repeatTimer, clock, creator, target ? target->securityDomain : 0, milliseconds)
    , m_player(player)
    , m_target(target ? target->getHandle() : nullptr)
    , m_method(method)
{
    if (target) {
        ScriptAtom held;
        held.initObject(target);
        m_heldTarget.set(held);
    }
    // Each argument gets its own holder, which keeps it for every later firing.
    for (int32_t i = 0; i < argc; ++i) {
        m_args.push_back(std::make_unique<RCScriptAtom>());
        m_args.back()->set(args[i]);
    }
}

// Cancels the timer once its target can no longer be resolved; fireOne asks this before it looks
// at the time.
void LegacyIntervalTimer::checkAlive()
{
    if (!m_target || !m_target->resolve(ScriptObjectHandle::Check::Skip))
        cancelled = true;
}

void LegacyIntervalTimer::fire()
{
    ScriptObject* target = m_target ? m_target->resolve(ScriptObjectHandle::Check::Apply) : nullptr;
    GlimtScriptStack& stack = m_player->operandStack();
    uint32_t depthBefore = stack.depth();
    // Pushed last to first, so the first argument ends on top of the stack.
    for (size_t i = m_args.size(); i-- > 0;)
        stack.push(*m_args[i]);
    if (target) {
        ScriptAtom name;
        if (m_method)
            name.initName(m_method);
        // With a method, the target is the object the name is called on; without one, the target
        // is itself the function and goes in the last parameter.
        bool queued = m_method ? m_player->callMethod(target, nullptr, name, static_cast<int32_t>(m_args.size()), false, nullptr)
                               : m_player->callMethod(nullptr, nullptr, name, static_cast<int32_t>(m_args.size()), false, target);
        if (queued)
            m_player->endScriptCall();
    }
    // Brings the stack back to its earlier depth whether or not a call took place.
    stack.popMany(stack.depth() - depthBefore);
    if (!repeat)
        cancelled = true;
}

bool IntervalMgr::addTimer(std::unique_ptr<IntervalTimer> timer, double* id)
{
    // A taken id refuses the timer, which is destroyed with the parameter, and reports id 0.
    if (m_timers.count(m_nextId)) {
        *id = 0;
        return false;
    }
    timer->passStamp = m_pass;
    // The old count is renewed before this timer joins the map, so it is counted once, below.
    if (m_countedFrameInterval != m_clock->frameInterval())
        recountFast();
    timer->fast = m_clock->frameInterval() > timer->effectiveInterval();
    if (timer->fast)
        ++m_fastCount;
    *id = m_nextId;
    m_timers[m_nextId] = std::move(timer);
    m_nextId += 1;
    return true;
}

IntervalTimer* IntervalMgr::find(double id) const
{
    auto it = m_timers.find(id);
    return it == m_timers.end() ? nullptr : it->second.get();
}

void IntervalMgr::recountFast()
{
    m_countedFrameInterval = m_clock->frameInterval();
    m_fastCount = 0;
    for (auto& entry : m_timers) {
        entry.second->fast = m_countedFrameInterval > entry.second->effectiveInterval();
        m_fastCount += entry.second->fast ? 1 : 0;
    }
}

void IntervalMgr::fireOne(IntervalTimer* timer, bool fastOnly)
{
    if (timer->cancelled)
        return;
    if (fastOnly && timer->effectiveInterval() >= m_clock->frameInterval())
        return;
    timer->checkAlive();
    if (timer->cancelled)
        return;
    // The due time is rounded down, so a timer due at 1016.7 may fire at 1016.
    if (m_clock->now() < std::floor(timer->dueTime()))
        return;
    // A timer added since the pass number last moved waits, except one of interval 0 in content
    // below version 13.
    if (timer->passStamp == m_pass && (m_player->calcContentVersion() >= 13 || timer->interval != 0))
        return;
    // Done first so that the callback's running time does not enter the next due time.
    timer->schedule();
    timer->fire();
}

void IntervalMgr::firePass(bool fastOnly)
{
    // Timers added by a callback join the map during the pass; their stamp keeps them from firing.
    std::vector<double> ids;
    for (auto& entry : m_timers)
        ids.push_back(entry.first);
    for (double id : ids) {
        if (IntervalTimer* timer = find(id))
            fireOne(timer, fastOnly);
    }
}

void IntervalMgr::purgeCancelled()
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (!it->second->cancelled) {
            ++it;
            continue;
        }
        // Keeps m_fastCount equal to the fast timers still in the map.
        if (it->second->fast)
            --m_fastCount;
        it = m_timers.erase(it);
    }
}

void IntervalMgr::fireAll()
{
    if (m_firingAll)
        return;
    m_firingAll = true;
    ++m_pass;
    firePass(false);
    purgeCancelled();
    m_firingAll = false;
}

void IntervalMgr::fireFast()
{
    if (m_firingAll || m_firingFast)
        return;
    m_firingFast = true;
    if (m_countedFrameInterval != m_clock->frameInterval())
        recountFast();
    // Without fast timers the pass number stays too. Cancelled timers remain in the map until
    // fireAll or cancelForMovie purges them.
    if (m_fastCount) {
        firePass(true);
        ++m_pass;
    }
    m_firingFast = false;
}

void IntervalMgr::clearInterval(double id, int securityDomain)
{
    // An already cancelled timer skips the access check, as marking it again changes nothing.
    IntervalTimer* timer = find(id);
    // Code that may not reach the timer's creator leaves the timer running.
    if (!timer || (!timer->cancelled && !m_player->securityDomainMayAccess(securityDomain, timer->securityDomain)))
        return;
    timer->cancelled = true;
}

void IntervalMgr::cancelForMovie(int movie)
{
    for (auto& entry : m_timers) {
        if (entry.second->movie == movie)
            entry.second->cancelled = true;
    }
    // During a pass the timers are only marked, since erasing one would destroy a timer whose fire
    // is still running.
    if (!m_firingAll && !m_firingFast)
        purgeCancelled();
}

void IntervalMgr::native(NativeCallInfo& call, int movie, int securityDomain)
{
    if (call.methodId == 1) {
        if (call.argc >= 1)
            clearInterval(m_player->toInteger(call.args[0]), securityDomain);
        return;
    }
    if (call.argc < 2 || call.args[1].getType() == kTypeUndefined)
        return;
    ScriptObject* first = m_player->toScriptObject(call.args[0]);
    ScriptObject* target = first;
    foundation::StringRep16* method = nullptr;
    // A function target has its interval at index 1, a method target at index 2. For an object,
    // "tick", 100, "a" the interval is args[2], and the one extra argument starts at args[3].
    int32_t intervalIndex = 1;
    if (!first || !first->isFunction()) {
        if (call.argc < 3 || call.args[2].getType() == kTypeUndefined || !first)
            return;
        method = m_player->toName(call.args[1]).getStringRep();
        intervalIndex = 2;
    }
    if (!m_player->securityDomainMayAccess(securityDomain, target->securityDomain))
        return;
    double interval = m_player->toInteger(call.args[intervalIndex]);
    int32_t extra = call.argc - intervalIndex - 1;
    auto timer = std::make_unique<LegacyIntervalTimer>(m_player, m_clock, call.methodId == 0, target, method,
        call.args + intervalIndex + 1, extra, interval, movie);
    double id = 0;
    if (addTimer(std::move(timer), &id))
        call.result = m_player->newNumberAtom(id);
}

} // namespace legacy
