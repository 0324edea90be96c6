#pragma once

#include "storage/files/AsyncOperationWorker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace storage::testing {

// The owner's message queue: tasks wait until the test delivers them.
class FakeQueue final : public AsyncPoster {
public:
    void post(std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
        m_posted.notify_all();
    }
    // Waits for a task and runs it on the calling (owner's) thread; false when none came
    // within a bound far beyond any test's needs.
    bool deliverOne()
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_posted.wait_for(lock, std::chrono::seconds(20), [&] { return !m_tasks.empty(); }))
                return false;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        return true;
    }
    size_t waiting()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_tasks.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace storage::testing
