#include "vm/exec/debugger/internal/IntervalTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pondrak {
namespace {

// The timer thread and the thread that clears its flag share nothing else; the sanitizer run
// of the project checks that.
TEST(IntervalTimer, SetsTheFlagEveryIntervalUntilStopped)
{
    std::atomic<int32_t> flag { 0 };
    int32_t seen = 0;
    {
        IntervalTimer timer(1000, flag);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen < 5 && std::chrono::steady_clock::now() < deadline) {
            if (flag.exchange(0))
                ++seen;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    EXPECT_EQ(seen, 5);
    // Stopped: the thread is joined and sets nothing more.
    flag.store(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(flag.load(), 0);
}

} // namespace
} // namespace pondrak
