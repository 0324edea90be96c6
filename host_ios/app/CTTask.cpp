/*
 * Looks up a handler by launch path in a locked linked list and runs it on a new thread, with a
 * thread-local pointer telling the handler which task it serves. When the handler returns, the
 * output pipes are closed, the running flag drops and the exit observer is called, in that order.
 * The task's thread reads the paths, arguments, pipes and observer without a lock, so they must be
 * set before launch.
 */
#include "host_ios/app/CTTask.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace hostios {

namespace {

// The list owns its nodes but not the handlers. A handler must outlive its registration and the
// tasks launched with it, since a task keeps the pointer after the handler is unregistered.
struct HandlerNode {
    NativeExtensionTaskHandler* handler;
    HandlerNode* next;
};

std::mutex s_handlersLock;
HandlerNode* s_handlers = nullptr;
thread_local CTTask* s_currentTask = nullptr;

NativeExtensionTaskHandler* handlerFor(const std::string& launchPath)
{
    // matches runs with the lock held, so it must not register or unregister handlers: the mutex
    // is not recursive.
    std::lock_guard<std::mutex> guard(s_handlersLock);
    for (HandlerNode* node = s_handlers; node; node = node->next) {
        if (node->handler->matches(node->handler, launchPath.c_str()))
            return node->handler;
    }
    return nullptr;
}

void closeDescriptor(int& descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    // Resetting to -1 makes a second close do nothing, so a descriptor number reused elsewhere is
    // not closed by mistake.
    descriptor = -1;
}

} // namespace

void registerTaskHandler(NativeExtensionTaskHandler* handler)
{
    if (!handler || !handler->matches || !handler->run)
        return;
    std::lock_guard<std::mutex> guard(s_handlersLock);
    s_handlers = new HandlerNode { handler, s_handlers };
}

void unregisterTaskHandler(NativeExtensionTaskHandler* handler)
{
    std::lock_guard<std::mutex> guard(s_handlersLock);
    // link addresses the pointer that leads to the node, so the head needs no special case. A
    // handler registered twice loses only its newest entry.
    for (HandlerNode** link = &s_handlers; *link; link = &(*link)->next) {
        if ((*link)->handler == handler) {
            HandlerNode* gone = *link;
            *link = gone->next;
            delete gone;
            return;
        }
    }
}

TaskPipe::TaskPipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        m_read = ends[0];
        m_write = ends[1];
    }
}

TaskPipe::~TaskPipe()
{
    closeReading();
    closeWriting();
}

void TaskPipe::closeWriting()
{
    closeDescriptor(m_write);
}

void TaskPipe::closeReading()
{
    closeDescriptor(m_read);
}

CTTask::~CTTask()
{
    waitUntilExit();
}

bool CTTask::launch(std::string& error)
{
    if (m_launched) {
        error = "The task was launched already";
        return false;
    }
    // A failed lookup leaves m_launched false, so launch can be tried again once a handler is
    // registered.
    m_handler = handlerFor(m_launchPath);
    if (!m_handler) {
        error = "No task handler";
        return false;
    }
    m_launched = true;
    // Set before the thread starts; set afterwards, it could overwrite the false written by a
    // handler that finishes quickly.
    m_running = true;
    m_thread = std::thread([this] { main(); });
    return true;
}

void CTTask::waitUntilExit()
{
    // The exit observer runs on the task's own thread, where a join would wait for itself, so the
    // call returns at once there.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

CTTask* CTTask::current()
{
    return s_currentTask;
}

void CTTask::main()
{
    // The vector: the launch path, then each argument as it was given.
    std::vector<const char*> argv;
    argv.reserve(m_arguments.size() + 1);
    // The entries borrow the task's strings, and no null entry ends the vector: two arguments give
    // a count of 3.
    argv.push_back(m_launchPath.c_str());
    for (const std::string& argument : m_arguments)
        argv.push_back(argument.c_str());
    const int descriptors[3] = { m_standardInput ? m_standardInput->readDescriptor() : -1,
        m_standardOutput ? m_standardOutput->writeDescriptor() : -1,
        m_standardError ? m_standardError->writeDescriptor() : -1 };
    s_currentTask = this;
    m_exitCode = m_handler->run(m_handler, m_currentDirectoryPath.c_str(), descriptors, uint32_t(argv.size()), argv.data());
    s_currentTask = nullptr;
    // A process's output ends with it: readers of the pipes see the end of the data.
    if (m_standardOutput)
        m_standardOutput->closeWriting();
    if (m_standardError)
        m_standardError->closeWriting();
    m_running = false;
    if (m_exitObserver)
        m_exitObserver(*this);
}

void ProcessExitResponder::exited(const CTTask& notified)
{
    if (&notified != &m_task)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // The descriptor is a reference, so this reads the owner's current value under its lock; 0
    // means there is nothing to wake.
    if (m_wakeDescriptor != 0) {
        const char wake = 'x';
        (void)!write(m_wakeDescriptor, &wake, 1);
    }
}

} // namespace hostios
