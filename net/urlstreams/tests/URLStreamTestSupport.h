#pragma once

#include "host_ios/net/tests/PeerProcess.h"
#include "net/urlstreams/PlayerMessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace urlstream::testing {

// The player's queue in the URL stream tests: tasks posted from the loading threads wait until
// the test runs them on its own thread, the "main" one.
class TestMessageQueue final : public PlayerMessageQueue {
public:
    void post(std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
        m_ready.notify_one();
    }

    // Runs queued tasks until done() holds; false when the time ran out first.
    bool drainUntil(const std::function<bool()>& done, double seconds = 10)
    {
        auto deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        while (!done()) {
            if (!runOne(deadline))
                return false;
        }
        return true;
    }
    // Runs the tasks that come during the time given; how many ran.
    size_t drainFor(std::chrono::milliseconds time)
    {
        auto deadline = std::chrono::steady_clock::now() + time;
        size_t ran = 0;
        while (runOne(deadline))
            ++ran;
        return ran;
    }

    size_t pending()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_tasks.size();
    }

private:
    // Waits for a task until the deadline and runs it; false when none came.
    bool runOne(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_ready.wait_until(lock, deadline, [&] { return !m_tasks.empty(); }))
            return false;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        return true;
    }

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
};

// A suite that runs against the Python HTTP peer of the network tests
// (host_ios/net/tests/http_peer.py), started once on a loopback port the system chose.
class HttpPeerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new PeerProcess({ GLIMT_TEST_PYTHON, testSourceFolder() + "/http_peer.py" }, "PORT ");
        ASSERT_GT(s_server->port(), 0) << "the Python HTTP peer did not start";
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    // The peer's URL of the path.
    static std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(s_server->port()) + path; }

    inline static PeerProcess* s_server = nullptr;
};

} // namespace urlstream::testing
