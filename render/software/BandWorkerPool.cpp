/*
 * Hands paint bands to a fixed set of threads and runs the others on the caller. The order is
 * acquire, then run for each band, then waitAll, which returns once the running count is back at
 * zero. One mutex guards the tasks, busy flags and running count, and it is free while a band
 * runs.
 */
#include "render/software/BandWorkerPool.h"

#include <algorithm>

namespace glimt::render {

BandWorkerPool::BandWorkerPool(int workerCount)
    : m_workers(static_cast<size_t>(std::clamp(workerCount, 0, 64)))
{
    for (size_t i = 0; i < m_workers.size(); ++i)
        m_workers[i].thread = std::thread([this, i] { threadProc(i); });
}

BandWorkerPool::~BandWorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (Worker& worker : m_workers)
        worker.thread.join();
}

int BandWorkerPool::acquire(int maximum)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_acquired = std::clamp(maximum, 0, static_cast<int>(m_workers.size()));
    return m_acquired;
}

void BandWorkerPool::run(int worker, std::function<void()> band)
{
    // A number that was not acquired, -1 included, has its band done here, before run returns.
    if (worker < 0 || worker >= m_acquired) {
        band();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Worker& w = m_workers[static_cast<size_t>(worker)];
        w.task = std::move(band);
        w.busy = true;
        ++m_running;
    }
    // The workers share one condition, so a single wake could reach the wrong one.
    m_wake.notify_all();
}

void BandWorkerPool::waitAll()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
    m_acquired = 0;
}

void BandWorkerPool::threadProc(size_t index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_workers[index].busy; });
        // Tested before m_stopping, so a band already handed over still runs when the pool is
        // destroyed.
        if (m_workers[index].busy) {
            std::function<void()> task = std::move(m_workers[index].task);
            lock.unlock();
            task();
            lock.lock();
            m_workers[index].busy = false;
            if (--m_running == 0)
                m_done.notify_all();
            continue;
        }
        if (m_stopping)
            return;
    }
}

} // namespace glimt::render
