// Cores of one process on threads of their own, as workers run them: each loads the same blocks
// (the core library, a program) and runs the same methods at once. A core runs only the
// methods of the pools it parsed itself, so the interpreter's records of a method (its call
// constants and property caches) are never met by two cores; the compiled-in blocks'
// descriptors, which record every core's pools, are, and must take their cores' loads and
// departures side by side.

#include "vm/library/Serialization/tests/ScriptEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pondrak::test {
namespace {

// The points where the cores' threads wait for each other; every wait is bounded.
class Meeting {
public:
    explicit Meeting(int parties)
        : m_parties(parties)
    {
    }

    // Waits until every party has arrived; false when they have not within a minute.
    bool arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        int round = m_round;
        if (++m_arrived == m_parties) {
            m_arrived = 0;
            ++m_round;
            m_changed.notify_all();
            return true;
        }
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_round != round; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_parties;
    int m_arrived { 0 };
    int m_round { 0 };
};

TEST(CoresSideBySide, CoresLoadRunAndEndTheSameBlocksAtOnce)
{
    // The first engine makes the process's heap; the cores on the threads find it.
    embed::ProgramId anchorProgram = 0;
    std::string anchorFailure;
    std::unique_ptr<embed::Engine> anchor = engineWithLibraryScripts(anchorProgram, anchorFailure);
    ASSERT_NE(anchor, nullptr) << anchorFailure;

    constexpr int kCores = 3;
    // 0 + 1 + 4 + ... + 299 * 299, by typed calls of interpreted methods.
    const std::string expected = "8955050";
    Meeting meeting(kCores);
    std::vector<std::string> failures(kCores);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCores; ++i) {
        threads.emplace_back([&, i] {
            std::string& failure = failures[size_t(i)];
            // Every core is made, loads and runs its entry script at the same time...
            if (!meeting.arriveAndWait()) {
                failure = "the cores did not meet to start";
                return;
            }
            embed::ProgramId program = 0;
            std::unique_ptr<embed::Engine> engine = engineWithLibraryScripts(program, failure);
            bool met = meeting.arriveAndWait();
            // ...then runs the same methods while the others do...
            for (int call = 0; engine && met && failure.empty() && call < 50; ++call) {
                embed::Report report = engine->callFunction(program, "glimt.tests", "sumOfSquaresBelow300");
                if (!report.completed() || report.result != expected)
                    failure = "call " + std::to_string(call) + ": " + report.message + report.result;
            }
            if (!meeting.arriveAndWait() && failure.empty())
                failure = "the cores did not meet to end";
            // ...and goes with them.
            engine.reset();
            if (!met && failure.empty())
                failure = "the cores did not meet to run";
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kCores; ++i)
        EXPECT_EQ(failures[size_t(i)], "") << "core " << i;

    // The first core's records came through the others' loads and departures whole.
    embed::Report report = anchor->callFunction(anchorProgram, "glimt.tests", "sumOfSquaresBelow300");
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(report.result, expected);
}

} // namespace
} // namespace pondrak::test
