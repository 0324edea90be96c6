#include "player/core/DoActionsManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace player {
namespace {

// Records what the action thread does, and on which thread; the deferred calls may stop in
// the debugger once.
class RecordingHost : public DoActionsHost {
public:
    void clearActionQueues() override { record("clear"); }
    void runDeferredCalls() override
    {
        record(std::this_thread::get_id() == mainThread ? "deferred on main" : "deferred on action thread");
        if (stopInDebugger) {
            stopInDebugger = false;
            resumed = manager->suspendForDebugger(0);
            record(resumed ? "resumed" : "not resumed");
        }
    }
    void setDebuggerThreadMode(bool on) override { record(on ? "suspended" : "running"); }
    void debuggerStopEnded() override { record("stop ended"); }
    void waitInDebugger() override { record("wait in debugger"); }
    void record(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        log.push_back(line);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(log, {});
    }

    std::thread::id mainThread { std::this_thread::get_id() };
    DoActionsManager* manager { nullptr };
    bool stopInDebugger { false };
    bool resumed { false };
    std::vector<std::string> log;

private:
    std::mutex m_lock;
};

// The queued actions run on the action thread while the main thread waits; a stop in the
// debugger hands the main thread back, a resume for another mode is dropped, and the resume
// for the stop's mode continues the run.
TEST(PlayerDoActionsManager, RunsOnItsThreadAndStopsForTheDebugger)
{
    RecordingHost host;
    DoActionsManager manager(host);
    host.manager = &manager;
    manager.start();
    EXPECT_FALSE(manager.isCurrentThread());
    manager.runOnThreadAndWait(0);
    EXPECT_EQ(host.take(), (std::vector<std::string> { "clear", "deferred on action thread", "running" }));

    host.stopInDebugger = true;
    manager.runOnThreadAndWait(0);
    EXPECT_EQ(host.take(), (std::vector<std::string> { "clear", "deferred on action thread", "suspended" }));
    manager.post(DoActionsManager::kResume, 1, 2);
    manager.resumeFromDebugger(1, 0);
    EXPECT_TRUE(host.resumed);
    EXPECT_EQ(host.take(), (std::vector<std::string> { "stop ended", "resumed", "running" }));
}

// Inactive, or without its thread, the manager runs nothing elsewhere: a stop waits in the
// debugger on the calling thread and a resume ends the suspended state at once.
TEST(PlayerDoActionsManager, InactiveManagersStayOnTheCallingThread)
{
    RecordingHost host;
    DoActionsManager manager(host);
    EXPECT_FALSE(manager.isCurrentThread());
    EXPECT_TRUE(manager.suspendForDebugger(0));
    manager.resumeFromDebugger(1, 0);
    EXPECT_EQ(host.take(), (std::vector<std::string> { "suspended", "wait in debugger", "stop ended", "running" }));
    manager.setActive(false);
    manager.start();
    EXPECT_FALSE(manager.isCurrentThread());
    EXPECT_TRUE(manager.suspendForDebugger(2));
    EXPECT_EQ(host.take(), (std::vector<std::string> { "suspended", "wait in debugger" }));
}

// A player that must go is destroyed on the action thread, and the main thread still gets its
// reply.
TEST(PlayerDoActionsManager, APlayerThatMustGoStillRepliesToTheMainThread)
{
    struct DestroyingHost : RecordingHost {
        bool shouldDestroy() override { return true; }
        void destroySafely() override { record("destroyed"); }
    } host;
    DoActionsManager manager(host);
    manager.start();
    manager.runOnThreadAndWait(0);
    EXPECT_EQ(host.take(), (std::vector<std::string> { "destroyed" }));
}

// The end of a manager whose player's heap refuses the entry (its abort state) still stops the
// thread: the destruction returns instead of waiting for a thread that was never told to quit.
TEST(PlayerDoActionsManager, ARefusedEntryStillStopsTheThread)
{
    struct RefusingHost : RecordingHost {
        bool enter(const std::function<void()>&) override { return false; }
    } host;
    auto manager = std::make_unique<DoActionsManager>(host);
    manager->start();
    EXPECT_TRUE(manager->isRunning());
    manager.reset();
    EXPECT_TRUE(host.take().empty());
}

} // namespace
} // namespace player
