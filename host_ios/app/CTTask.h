#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Tasks in place of child processes: the device starts no programs, so a task runs a "process"
// on a thread of its own through an in-process handler registered for its launch path. The
// handler gets the working folder, the three descriptors of the task's pipes and the argument
// vector (the launch path first), never a command line, and answers the exit code.
namespace hostios {

struct NativeExtensionTaskHandler {
    // Nonzero when the handler serves the launch path (UTF-8).
    int (*matches)(NativeExtensionTaskHandler* handler, const char* launchPath);
    // descriptors: standard input (read end), output and error (write ends); -1 where the task
    // has no pipe.
    int32_t (*run)(NativeExtensionTaskHandler* handler, const char* currentDirectory, const int descriptors[3],
        uint32_t argc, const char* const* argv);
};

// The process-wide handler list, searched from the most recently registered.
void registerTaskHandler(NativeExtensionTaskHandler*);
void unregisterTaskHandler(NativeExtensionTaskHandler*);

// A pipe between the task and its owner; both ends close with it.
class TaskPipe {
public:
    TaskPipe();
    ~TaskPipe();
    TaskPipe(const TaskPipe&) = delete;
    TaskPipe& operator=(const TaskPipe&) = delete;
    bool isOpen() const { return m_read >= 0 && m_write >= 0; }
    int readDescriptor() const { return m_read; }
    int writeDescriptor() const { return m_write; }
    // The reader sees the end of the data once the writing end is closed.
    void closeWriting();
    void closeReading();

private:
    int m_read { -1 };
    int m_write { -1 };
};

class CTTask {
public:
    CTTask() = default;
    ~CTTask();
    CTTask(const CTTask&) = delete;
    CTTask& operator=(const CTTask&) = delete;

    void setLaunchPath(std::string path) { m_launchPath = std::move(path); }
    const std::string& launchPath() const { return m_launchPath; }
    void setArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
    const std::vector<std::string>& arguments() const { return m_arguments; }
    void setCurrentDirectoryPath(std::string path) { m_currentDirectoryPath = std::move(path); }
    const std::string& currentDirectoryPath() const { return m_currentDirectoryPath; }
    void setStandardInput(std::shared_ptr<TaskPipe> pipe) { m_standardInput = std::move(pipe); }
    void setStandardOutput(std::shared_ptr<TaskPipe> pipe) { m_standardOutput = std::move(pipe); }
    void setStandardError(std::shared_ptr<TaskPipe> pipe) { m_standardError = std::move(pipe); }
    const std::shared_ptr<TaskPipe>& standardInput() const { return m_standardInput; }
    const std::shared_ptr<TaskPipe>& standardOutput() const { return m_standardOutput; }
    const std::shared_ptr<TaskPipe>& standardError() const { return m_standardError; }
    // Called on the task's thread when the handler has returned (the exit notification).
    void setExitObserver(std::function<void(CTTask&)> observer) { m_exitObserver = std::move(observer); }

    // Starts the thread with the first handler that serves the launch path; false with "No task
    // handler" (and nothing started) when none does, or when the task was launched before.
    bool launch(std::string& error);
    // Both ask the handler to stop: it watches isCancelled() of the running task.
    void interrupt() { m_cancelled = true; }
    void terminate() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    bool isRunning() const { return m_running; }
    int terminationStatus() const { return m_exitCode; }
    void waitUntilExit();

    // The task whose handler runs on this thread, or null.
    static CTTask* current();

private:
    void main();

    std::string m_launchPath;
    std::vector<std::string> m_arguments;
    std::string m_currentDirectoryPath;
    std::shared_ptr<TaskPipe> m_standardInput, m_standardOutput, m_standardError;
    std::function<void(CTTask&)> m_exitObserver;
    NativeExtensionTaskHandler* m_handler { nullptr };
    std::thread m_thread;
    bool m_launched { false };
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_running { false };
    std::atomic<int> m_exitCode { 0 };
};

// Wakes the owner of a task when it exits: one byte 'x' on the owner's wake pipe, written under
// the owner's lock, for the notification of its own task only.
class ProcessExitResponder {
public:
    ProcessExitResponder(const CTTask& task, std::mutex& lock, const int& wakeDescriptor)
        : m_task(task)
        , m_lock(lock)
        , m_wakeDescriptor(wakeDescriptor)
    {
    }
    void exited(const CTTask& notified);

private:
    const CTTask& m_task;
    std::mutex& m_lock;
    const int& m_wakeDescriptor;
};

} // namespace hostios
