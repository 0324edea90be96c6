#pragma once

#include "bitmap/VideoFrames.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace glimt::render {

// Background threads that take paint bands: a fixed set of workers, each running one band
// at a time. acquire hands out idle workers; waitAll waits for every band handed out and
// gives the workers back. Used by the renderer's host and by tests; the player's own work
// manager implements the same interface.
class BandWorkerPool final : public bitmap::BandWorkers {
public:
    explicit BandWorkerPool(int workerCount);
    ~BandWorkerPool() override;
    BandWorkerPool(const BandWorkerPool&) = delete;
    BandWorkerPool& operator=(const BandWorkerPool&) = delete;

    int acquire(int maximum) override;
    void run(int worker, std::function<void()> band) override;
    void waitAll() override;
    int workerCount() const { return static_cast<int>(m_workers.size()); }

private:
    struct Worker {
        std::thread thread;
        std::function<void()> task;
        bool busy { false };
    };
    void threadProc(size_t index);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<Worker> m_workers;
    int m_acquired { 0 };
    int m_running { 0 };
    bool m_stopping { false };
};

} // namespace glimt::render
