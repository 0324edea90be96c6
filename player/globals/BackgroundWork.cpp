#include "player/globals/BackgroundWork.h"

#include <algorithm>
#include <unistd.h>

namespace player {

namespace {

// The thread kind of the pool's workers.
constexpr int32_t kBackgroundThreadKind = 98;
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
    , m_start(&m_thread)
    , m_done(&m_thread)
{
    m_thread.start(threadMain, this, 0, "BackgroundThread", nullptr);
}

BackgroundWorker::~BackgroundWorker()
{
    requestStop();
    m_thread.stop(2000);
}

void BackgroundWorker::requestStop()
{
    m_stop = true;
    m_start.signal();
}

void BackgroundWorker::startTask(BackgroundTaskType type, void* data)
{
    m_taskType = int32_t(type);
    m_taskData = data;
    m_started = true;
    m_done.reset();
    m_start.signal();
}

void BackgroundWorker::waitForCompletion()
{
    // A reserved worker that was given no task has nothing to wait for: its busy flag is the
    // reservation's, which no task will clear.
    if (!m_started.load())
        m_busy = false;
    while (m_thread.isRunning() && m_busy.load())
        m_done.wait(100);
    m_started = false;
    m_ready = true;
}

void BackgroundWorker::threadMain(void* self)
{
    static_cast<BackgroundWorker*>(self)->runTasks();
}

void BackgroundWorker::runTasks()
{
    while (!m_thread.isStopRequested()) {
        if (m_stop.load())
            return;
        m_start.wait(foundation::PlatformEvent::kWaitForever);
        m_busy = true;
        if (!m_stop.load()) {
            if (BackgroundTaskRunner runner = BackgroundWorkManager::taskRunner(m_taskType.load()))
                runner(m_taskData.load());
        }
        m_busy = false;
        m_done.signal();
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
    return count > 0 ? int32_t(std::min<long>(count, 1 << 16)) : 1;
}

int32_t BackgroundWorkManager::reserveIdleWorkers(int32_t wanted, BackgroundWorker** out, bool includeLast)
{
    if (m_disabled.load() || wanted <= 0)
        return 0;
    wanted = std::min(wanted, m_workerCount);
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
    if (BackgroundTaskRunner runner = s_runners[type].load())
        return runner;
    return type == int32_t(BackgroundTaskType::ConvertPixelsBand) ? convertPixelBand : nullptr;
}

} // namespace player
