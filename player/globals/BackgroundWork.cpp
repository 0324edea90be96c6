/*
 * Runs tasks on a fixed set of threads, each worker holding one task at a time. A caller reserves
 * workers, stores a task in each, and waits for each, which also makes it available again. The
 * worker's lock guards the task and its state, and one condition wakes both the thread and the
 * waiter. A task runs the body given with it, or else the one found for its type in a table shared
 * by all workers.
 */
#include "player/globals/BackgroundWork.h"

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace player {

namespace {

// The thread kind of the pool's workers.
constexpr int32_t kBackgroundThreadKind = 98;
// Types index the table directly, so this must stay one above the highest type, 10; slot 0 is
// never filled.
constexpr int32_t kTaskTypeCount = 11;

std::atomic<BackgroundTaskRunner> s_runners[kTaskTypeCount];

void convertPixelBand(void* data)
{
    auto* band = static_cast<PixelConversionBand*>(data);
    band->convert(*band);
}

} // namespace

BackgroundWorker::BackgroundWorker()
    : m_thread(kBackgroundThreadKind)
{
    // Started in the body, once the lock, condition and state are constructed, because the thread
    // uses them at once.
    m_thread.start(threadMain, this, 0, "BackgroundThread", nullptr);
}

BackgroundWorker::~BackgroundWorker()
{
    requestStop();
    m_thread.stop(2000);
}

void BackgroundWorker::requestStop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
    m_changed.notify_all();
}

void BackgroundWorker::startTask(BackgroundTaskType type, void* data)
{
    startCall(type, nullptr, data);
}

void BackgroundWorker::startCall(BackgroundTaskType type, BackgroundTaskRunner body, void* data)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_taskType = int32_t(type);
    m_taskBody = body;
    m_taskData = data;
    m_state = TaskState::Pending;
    m_changed.notify_all();
}

// Called with the lock held. The task is copied out before unlocking, so the body runs without
// blocking others on the lock; a type without a runner still ends as Done.
void BackgroundWorker::runPendingTask(std::unique_lock<std::mutex>& lock)
{
    m_state = TaskState::Running;
    int32_t type = m_taskType;
    BackgroundTaskRunner body = m_taskBody;
    void* data = m_taskData;
    lock.unlock();
    if (BackgroundTaskRunner runner = body ? body : BackgroundWorkManager::taskRunner(type))
        runner(data);
    lock.lock();
    m_state = TaskState::Done;
}

void BackgroundWorker::waitForCompletion()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The thread's end does not notify: its running flag is looked at in steps of 100 ms.
    while (m_state == TaskState::Pending || m_state == TaskState::Running) {
        if (m_thread.isRunning()) {
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        // A thread that is not running takes no task any more; one that ended inside a task
        // (its heap entry was abandoned) leaves that task as it stands.
        if (m_state == TaskState::Pending)
            runPendingTask(lock);
        // Also ends the loop for a task left Running by a thread that has ended, which would
        // otherwise be waited for without end.
        m_state = TaskState::Done;
    }
    m_state = TaskState::None;
    // A reservation needs both flags, so the worker becomes eligible only at the second store,
    // when its state is already None.
    m_busy = false;
    m_ready = true;
}

void BackgroundWorker::threadMain(void* self)
{
    static_cast<BackgroundWorker*>(self)->runTasks();
}

void BackgroundWorker::runTasks()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_state == TaskState::Pending; });
        // A stop wins over a pending task, which stays Pending for a waiter to run.
        if (m_stop)
            return;
        runPendingTask(lock);
        m_changed.notify_all();
    }
}

BackgroundWorkManager::BackgroundWorkManager(int32_t processors)
{
    if (processors < 2)
        return;
    m_workerCount = std::min(processors, kMaxWorkers);
    for (int32_t i = 0; i < m_workerCount; ++i)
        m_workers[i] = std::make_unique<BackgroundWorker>();
    m_disabled = false;
}

// Every worker is told to stop before any is waited for: each stop polls, and the threads end
// side by side.
BackgroundWorkManager::~BackgroundWorkManager()
{
    for (int32_t i = 0; i < m_workerCount; ++i)
        m_workers[i]->requestStop();
}

int32_t BackgroundWorkManager::processorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // A failed query returns -1 and counts as one processor, which gives a pool without workers.
    return count > 0 ? int32_t(std::min<long>(count, 1 << 16)) : 1;
}

int32_t BackgroundWorkManager::reserveIdleWorkers(int32_t wanted, BackgroundWorker** out, bool includeLast)
{
    if (m_disabled.load() || wanted <= 0)
        return 0;
    wanted = std::min(wanted, m_workerCount);
    // With 4 workers, 8 wanted and includeLast false, wanted becomes 4 but only 3 are examined, so
    // at most 3 are found.
    int32_t examined = includeLast ? m_workerCount : m_workerCount - 1;
    int32_t found = 0;
    std::lock_guard<std::mutex> guard(m_reservationLock);
    for (int32_t i = 0; i < examined && found < wanted; ++i) {
        BackgroundWorker& worker = *m_workers[i];
        if (worker.m_busy.load() || !worker.m_ready.load())
            continue;
        if (out) {
            worker.m_busy = true;
            worker.m_ready = false;
            out[found] = &worker;
        }
        ++found;
    }
    return found;
}

void BackgroundWorkManager::setDisabled(bool disabled)
{
    m_disabled = disabled || m_workerCount == 0;
}

void BackgroundWorkManager::setTaskRunner(BackgroundTaskType type, BackgroundTaskRunner runner)
{
    int32_t index = int32_t(type);
    if (index > 0 && index < kTaskTypeCount)
        s_runners[index] = runner;
}

BackgroundTaskRunner BackgroundWorkManager::taskRunner(int32_t type)
{
    if (type <= 0 || type >= kTaskTypeCount)
        return nullptr;
    // A registered runner takes precedence over the built-in one for pixel bands.
    if (BackgroundTaskRunner runner = s_runners[type].load())
        return runner;
    return type == int32_t(BackgroundTaskType::ConvertPixelsBand) ? convertPixelBand : nullptr;
}

} // namespace player
