/*
 * Gives the player its clock, trace output and wake-up signal, and provides a run loop that needs
 * no real time. A service request may come from another thread, so it passes through a flag
 * guarded by a mutex and a condition variable. The run loop moves its own time forward only in
 * advance, calling due timers on the caller's thread.
 */
#include "host_ios/runtime/HostPlatform.h"

#include "platform/PlatformTime.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace runtime {

namespace {

// Each platform copies this when constructed, so a later change leaves existing ones as they are.
std::atomic<HostPlatform::Trace> s_defaultTrace { HostPlatform::Trace::Print };

} // namespace

HostPlatform::HostPlatform()
    : m_trace(s_defaultTrace.load())
{
}

void HostPlatform::setDefaultTrace(Trace trace)
{
    s_defaultTrace.store(trace);
}

int32_t HostPlatform::getTimer()
{
    return m_clock == Clock::Manual ? m_manualTime : platform::platformGetTimer();
}

void HostPlatform::platformTrace(const char* text)
{
    if (m_trace == Trace::Drop)
        return;
    if (m_trace == Trace::Keep) {
        m_traceLines.emplace_back(text);
        return;
    }
    std::printf("%s\n", text);
    // Flushed per line, so a trace shows at once even when standard output is a buffered pipe.
    std::fflush(stdout);
}

void HostPlatform::showErrorAlert(const std::string& title, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
}

void HostPlatform::requestASyncService(player::CorePlayer&)
{
    {
        std::lock_guard<std::mutex> lock(m_serviceLock);
        // The flag remembers a request made before anyone waits; several requests before one wait
        // count as one.
        m_serviceRequested = true;
    }
    m_serviceAsked.notify_one();
}

bool HostPlatform::waitForASyncService(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_serviceLock);
    // The predicate ignores spurious wake-ups and returns at once if a request is already pending.
    if (!m_serviceAsked.wait_until(lock, deadline, [this] { return m_serviceRequested; }))
        return false;
    m_serviceRequested = false;
    return true;
}

RunLoopTimers::TimerId HeadlessRunLoop::scheduleRepeating(double intervalSeconds, std::function<void()> fire)
{
    // A period of zero would fire without end within one advance.
    double interval = std::max(intervalSeconds, 0.001);
    TimerId id = m_nextId++;
    m_timers.emplace(id, Timer { interval, m_now + interval, std::move(fire) });
    return id;
}

void HeadlessRunLoop::invalidate(TimerId timer)
{
    m_timers.erase(timer);
}

void HeadlessRunLoop::advance(double seconds)
{
    double end = m_now + seconds;
    for (;;) {
        // On equal due times the lowest id wins, as the map is ordered by id. A timer due exactly
        // at the end still fires: from time 0, a 0.25 s timer fires four times in advance(1.0).
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
            [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        if (next == m_timers.end() || next->second.due > end)
            break;
        // Time stands at the due moment during the callback, so a timer scheduled there counts its
        // interval from it.
        m_now = next->second.due;
        // Moved on before the call, because the callback may erase this entry.
        next->second.due += next->second.interval;
        // The callback may invalidate this timer or others: copy it out first.
        std::function<void()> fire = next->second.fire;
        fire();
    }
    m_now = end;
}

player::DeviceFacts deviceFactsForDisplay(double dpi, int width, int height, int touchDevices)
{
    // SDL does not say how many fingers a touch device senses: the host answers ten, the
    // usual count of multi-touch screens.
    constexpr int32_t kTrackedFingers = 10;
    player::DeviceFacts facts;
    if (dpi > 0)
        facts.screenDPI = dpi;
    // Clamped first, since a negative size would wrap to a huge unsigned number.
    facts.screenResolutionX = uint32_t(std::max(width, 0));
    facts.screenResolutionY = uint32_t(std::max(height, 0));
    // A desktop window takes its keys from the computer's keyboard.
    facts.physicalKeyboards = player::kAlphanumericKeyboard;
    if (touchDevices <= 0)
        return facts;
    facts.touchscreen = player::TouchscreenKind::Finger;
    facts.supportsTouchEvents = true;
    facts.supportsGestureEvents = true;
    facts.maxTouchPoints = kTrackedFingers;
    return facts;
}

} // namespace runtime
