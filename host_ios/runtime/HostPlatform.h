#pragma once

#include "host_ios/runtime/CTPlayerTimerGlue.h"
#include "player/core/PlayerPlatform.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace runtime {

// The platform side of the runtime's player: its clock, where trace lines go. The clock is the
// process clock, or a manual one that only the host moves (a headless run plays every frame
// at its exact time, however long the frame took to compute).
class HostPlatform final : public player::PlayerPlatform {
public:
    enum class Clock { Process, Manual };
    // Trace lines are printed on standard output, kept for the caller, or dropped (a user's run
    // of an application, where they are the developer's and not the user's).
    enum class Trace { Print, Keep, Drop };

    HostPlatform();

    int32_t getTimer() override;
    void platformTrace(const char* text) override;
    // The host's error alert is a line on the standard error stream: "title: message".
    void showErrorAlert(const std::string& title, const std::string& message) override;

    void setClock(Clock clock) { m_clock = clock; }
    void advanceClock(int32_t milliseconds) { m_manualTime += milliseconds; }
    void setTrace(Trace trace) { m_trace = trace; }
    // What platforms made from now on do with their trace lines (Print unless a host says).
    static void setDefaultTrace(Trace trace);
    const std::vector<std::string>& traceLines() const { return m_traceLines; }

    // The device's screen and touch input, from the window's display or the headless settings.
    player::DeviceFacts deviceFacts() override { return m_deviceFacts; }
    void setDeviceFacts(const player::DeviceFacts& facts) { m_deviceFacts = facts; }
    // The lock keys come from the window's keyboard once there is one (none is on before).
    bool isKeyToggled(uint32_t keyCode) override { return m_lockKeys && m_lockKeys(keyCode); }
    void setLockKeys(std::function<bool(uint32_t)> lockKeys) { m_lockKeys = std::move(lockKeys); }

    // The player asks for its messages to be delivered (from any thread: a loading thread
    // posted the first of a batch). A host that waits between frames wakes for it, so that data
    // reaches the scripts as it comes rather than once a frame.
    void requestASyncService(player::CorePlayer& player) override;
    // Waits until the player asks for its messages or the deadline passes: true when it asked
    // (the request is taken), false at the deadline.
    bool waitForASyncService(std::chrono::steady_clock::time_point deadline);

private:
    Clock m_clock { Clock::Process };
    Trace m_trace;
    int32_t m_manualTime { 1000 };
    std::vector<std::string> m_traceLines;
    player::DeviceFacts m_deviceFacts;
    std::function<bool(uint32_t)> m_lockKeys;
    std::mutex m_serviceLock;
    std::condition_variable m_serviceAsked;
    bool m_serviceRequested { false };
};

// The device facts of a window's display: its density, the window's size in pixels, and, with a
// touch device, finger touch with touch points and gestures (the host recognises gestures from
// the touch points itself) up to ten fingers.
player::DeviceFacts deviceFactsForDisplay(double dpi, int width, int height, int touchDevices);

// A run loop of repeating timers on a time of its own: advance fires every timer that comes
// due, in time order, as often as it comes due.
class HeadlessRunLoop final : public RunLoopTimers {
public:
    TimerId scheduleRepeating(double intervalSeconds, std::function<void()> fire) override;
    void invalidate(TimerId timer) override;
    void advance(double seconds);
    size_t scheduledCount() const { return m_timers.size(); }

private:
    struct Timer {
        double interval;
        double due;
        std::function<void()> fire;
    };
    std::map<TimerId, Timer> m_timers;
    TimerId m_nextId { 1 };
    double m_now { 0 };
};

} // namespace runtime
