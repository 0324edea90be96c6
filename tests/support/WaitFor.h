#pragma once

// The bounded wait of the tests whose condition comes true on another thread or in another
// process (a window, a child's output, a dialog shown by a toolkit's loop): the condition is
// asked again every tenth of a second until it holds or the time is up.

#include <chrono>
#include <thread>

namespace glimt::testing {

// Waits, for a bounded time, until the condition holds; answers whether it did.
template <typename Condition> bool waitFor(Condition condition, int seconds = 20)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace glimt::testing
