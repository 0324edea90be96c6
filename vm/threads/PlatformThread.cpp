#include "vm/threads/PlatformThread.h"

#include <atomic>

namespace pondrak {

namespace {

std::atomic<int32_t> s_threadCounter { 0 };
thread_local PlatformThread* t_currentThread = nullptr;

} // namespace

PlatformThread::PlatformThread(ThreadTask* task)
    : m_task(task)
    , m_name("Thread-" + std::to_string(s_threadCounter.fetch_add(1) + 1))
{
}

PlatformThread::~PlatformThread()
{
    if (isCurrent()) {
        // The body destroys its own thread object: nobody is left to join it.
        MonitorLocker locker(m_monitor);
        if (m_state != NotStarted && !m_joined) {
            pthread_detach(m_thread);
            m_joined = true;
        }
        return;
    }
    {
        MonitorLocker locker(m_monitor);
        while (m_state == Started || m_waiters != 0)
            m_monitor.wait();
    }
    joinPlatformThread();
}

PlatformThread* PlatformThread::current()
{
    return t_currentThread;
}

bool PlatformThread::isCurrent() const
{
    return t_currentThread == this;
}

PlatformThread::State PlatformThread::state()
{
    MonitorLocker locker(m_monitor);
    return m_state;
}

bool PlatformThread::start()
{
    MonitorLocker locker(m_monitor);
    if (m_state != NotStarted)
        return false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackSize);
    bool created = pthread_create(&m_thread, &attributes, entry, this) == 0;
    pthread_attr_destroy(&attributes);
    if (created)
        m_state = Started;
    return created;
}

void* PlatformThread::entry(void* self)
{
    auto* thread = static_cast<PlatformThread*>(self);
    t_currentThread = thread;
    // The starter holds the monitor until it has recorded the start.
    thread->m_monitor.lock();
    thread->m_monitor.unlock();
    thread->m_task->runThread();
    MonitorLocker locker(thread->m_monitor);
    thread->m_state = Finished;
    thread->m_monitor.broadcast();
    return nullptr;
}

void PlatformThread::join()
{
    {
        MonitorLocker locker(m_monitor);
        if (m_state == NotStarted || isCurrent())
            return;
        ++m_waiters;
        while (m_state != Finished)
            m_monitor.wait();
        --m_waiters;
        m_monitor.broadcast();
    }
    joinPlatformThread();
}

// The system thread is joined once, after its body has finished, so that its resources are
// returned before the thread object goes.
void PlatformThread::joinPlatformThread()
{
    pthread_t thread;
    {
        MonitorLocker locker(m_monitor);
        if (m_state != Finished || m_joined)
            return;
        m_joined = true;
        thread = m_thread;
    }
    pthread_join(thread, nullptr);
}

} // namespace pondrak
