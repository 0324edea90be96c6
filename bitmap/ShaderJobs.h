#pragma once

// Shader jobs in the background: each job runs a program over a rectangle into an output buffer
// of its own, split into bands of rows over a pool of worker threads (one band per worker), and
// is handed back on the main thread once every worker has done its band, in the order the jobs
// were added. The script objects (ShaderJob) own the jobs and copy the buffer into their target.

#include "bitmap/ShaderInterpreter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace glimt::bitmap {

// What a job writes: 8-bit pixels (B, G, R, A) for a bitmap, or the program's channels as
// 32-bit floats for a byte array or a vector of numbers.
enum class ShaderJobOutput { Pixels, Floats };

class ShaderJobWork {
public:
    // The largest width and height a job may have, exclusive.
    static constexpr int kSizeLimit = 8192;

    // `inputs` are the program's input textures (slot 0, the output, is filled in per band).
    ShaderJobWork(std::shared_ptr<const ShaderProgram> program, const ShaderTextureTable& inputs, const ShaderHost* host,
        ShaderJobOutput output, int width, int height, uint32_t stride);

    // The row stride of a float output: the program's channels of each pixel, rows aligned to
    // 16 bytes.
    static uint32_t floatStride(int channels, int width) { return (uint32_t(channels) * uint32_t(width) * 4 + 15) & ~15u; }

    // Allocates the output buffer (height x stride + 64 bytes, 16-byte aligned). False for a
    // size outside 1..8191, a stride of 0, or a failed allocation.
    bool allocate();

    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t stride() const { return m_stride; }
    int channels() const { return m_output == ShaderJobOutput::Pixels ? 4 : m_program->outputChannels(); }
    ShaderJobOutput output() const { return m_output; }
    const uint8_t* buffer() const { return m_buffer.get(); }
    void releaseBuffer() { m_buffer.reset(); }

    // Workers stop at their next row; the job is handed back without its buffer.
    void cancel() { m_cancelled.store(1); }
    bool isCancelled() const { return m_cancelled.load() != 0; }
    int32_t rowsDone() const { return m_rowsDone.load(std::memory_order_relaxed); }
    void markAllRowsDone() { m_rowsDone.store(m_height); }

    // Band `index` of `workers`: rows [height x index / workers, height x (index + 1) / workers).
    void runBand(int index, int workers);

private:
    friend class ShaderJobManager;
    struct AlignedFree {
        void operator()(uint8_t* p) const;
    };

    std::shared_ptr<const ShaderProgram> m_program;
    ShaderTextureTable m_inputs;
    const ShaderHost* m_host;
    ShaderJobOutput m_output;
    int m_width;
    int m_height;
    uint32_t m_stride;
    std::unique_ptr<uint8_t, AlignedFree> m_buffer;
    std::atomic<uint8_t> m_cancelled { 0 };
    std::atomic<int32_t> m_rowsDone { 0 };
    // One bit per worker that has done its band; under the manager's lock.
    uint32_t m_doneMask { 0 };
};

class ShaderJobManager {
public:
    static constexpr int kMaxWorkers = 16;
    using Completion = std::function<void(const std::shared_ptr<ShaderJobWork>&)>;

    // `workers` 0 takes the processor count; at most 16.
    explicit ShaderJobManager(int workers = 0);
    ~ShaderJobManager();
    ShaderJobManager(const ShaderJobManager&) = delete;
    ShaderJobManager& operator=(const ShaderJobManager&) = delete;

    int workerCount() const { return m_workerCount; }

    // Appends the job and wakes the workers (starting their threads on first use).
    void add(std::shared_ptr<ShaderJobWork> job);
    // Main thread: hands back, in order, the jobs at the head of the list whose bands are all
    // done; stops at the first unfinished one. A cancelled job comes back without its buffer.
    void poll(const Completion& complete);
    // Main thread: waits for every job and hands all of them back, in order.
    void finishAll(const Completion& complete);
    // Empties the list and stops the threads (the player is going away).
    void shutdown();
    bool isIdle();

private:
    void startWorkers();
    void workerMain(int index);
    void takeFinished(std::vector<std::shared_ptr<ShaderJobWork>>& finished);
    static void handBack(const std::vector<std::shared_ptr<ShaderJobWork>>& finished, const Completion& complete);

    int m_workerCount;
    uint32_t m_allWorkersMask;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_bandDone;
    std::deque<std::shared_ptr<ShaderJobWork>> m_jobs;
    std::vector<std::thread> m_threads;
    bool m_stopping { false };
};

} // namespace glimt::bitmap
