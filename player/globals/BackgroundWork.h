#pragma once

// The process-wide pool of worker threads that expensive per-row work is split over: painting
// bands of a frame, bitmap filters, colour transforms, large pixel copies, pixel-format
// conversion, texture decoding and compression. A caller reserves idle workers, gives each a
// task, does a share of the work itself and then waits for each worker it reserved.

#include "foundation/threads/PlatformThreads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace player {

// What a task does is decided by its type; the data points to a record of the posting code,
// which owns it until the wait for the worker returns.
enum class BackgroundTaskType : int32_t {
    PaintBand = 1,
    FilterOperation = 2,
    ColorTransformBand = 3,
    CopyPixelsBand = 4,
    Nothing = 5,
    ConvertPixelsBand = 6,
    DecodeTextureA = 7,
    DecodeTextureB = 8,
    DecodeTextureC = 9,
    CompressTexture = 10,
};

// The body of one task type, registered by the subsystem that posts tasks of that type.
using BackgroundTaskRunner = void (*)(void* data);

// The record of a pixel-conversion band (ConvertPixelsBand): its first member is the body that
// converts it, so that one runner serves every path that converts pixels (video frames,
// bitmaps), each with a record of its own that begins with this one.
struct PixelConversionBand {
    void (*convert)(PixelConversionBand& band);
};

class BackgroundWorker {
public:
    BackgroundWorker();
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Stores the task and lets the thread run it.
    void startTask(BackgroundTaskType type, void* data);
    // Stores a task whose body is given with it rather than registered for its type.
    void startCall(BackgroundTaskType type, BackgroundTaskRunner body, void* data);
    // Returns once the task started since the last wait has run (a worker given no task returns
    // at once); then the worker may be reserved again. A task the thread can no longer take, its
    // thread never started or ended, runs on the calling thread.
    void waitForCompletion();

    bool isBusy() const { return m_busy.load(); }
    bool isReady() const { return m_ready.load(); }

private:
    friend class BackgroundWorkManager;
    enum class TaskState { None, Pending, Running, Done };

    static void threadMain(void* self);
    void requestStop();
    void runTasks();
    // Runs the pending task with the lock released: Running while it runs, Done after.
    void runPendingTask(std::unique_lock<std::mutex>& lock);

    foundation::TSafeThread m_thread;
    // The task and its state, guarded by m_lock; m_changed wakes the thread for a new task or a
    // stop, and the waiter when the task is done.
    std::mutex m_lock;
    std::condition_variable m_changed;
    TaskState m_state { TaskState::None };
    int32_t m_taskType { 0 };
    BackgroundTaskRunner m_taskBody { nullptr };
    void* m_taskData { nullptr };
    bool m_stop { false };
    // Set by a reservation, cleared by the wait that follows it.
    std::atomic<bool> m_busy { false };
    std::atomic<bool> m_ready { true };
};

class BackgroundWorkManager {
public:
    static constexpr int32_t kMaxWorkers = 16;

    // Fewer than two processors give a disabled pool without workers; otherwise one worker per
    // processor, at most 16, each started at once.
    explicit BackgroundWorkManager(int32_t processorCount);
    ~BackgroundWorkManager();
    BackgroundWorkManager(const BackgroundWorkManager&) = delete;
    BackgroundWorkManager& operator=(const BackgroundWorkManager&) = delete;

    // The processors of this machine.
    static int32_t processorCount();

    // Takes idle, ready workers in order (all of them with includeLast, all but the last
    // otherwise) until `wanted` (capped at the worker count) are found, marking each busy and
    // not ready and storing it in `out`; without `out` the eligible workers are only counted.
    // 0 while the pool is disabled.
    int32_t reserveIdleWorkers(int32_t wanted, BackgroundWorker** out, bool includeLast);

    // The configuration's DisableMulticoreRenderer; a pool made without workers stays disabled.
    void setDisabled(bool disabled);
    bool isDisabled() const { return m_disabled.load(); }
    int32_t workerCount() const { return m_workerCount; }

    // Registers the body of a task type; tasks of a type without one end without work, except
    // pixel-conversion bands, which run the body their record names.
    static void setTaskRunner(BackgroundTaskType, BackgroundTaskRunner);
    static BackgroundTaskRunner taskRunner(int32_t type);

private:
    std::atomic<bool> m_disabled { true };
    std::unique_ptr<BackgroundWorker> m_workers[kMaxWorkers];
    int32_t m_workerCount { 0 };
    std::mutex m_reservationLock;
};

} // namespace player
