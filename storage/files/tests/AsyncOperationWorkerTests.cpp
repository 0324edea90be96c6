// The file worker on a fake message queue: operations run in order on the worker thread and
// come back in posting order; a stop detaches what is running and drops what waits; an idle
// worker stops only once its completions were delivered and nothing came meanwhile.

#include "storage/files/AsyncOperationWorker.h"
#include "storage/files/tests/FakeMessageQueue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace storage {
namespace {

using testing::FakeQueue;

// Records what happens to it, in one log shared by the test.
class RecordingOperation final : public AsyncOperation {
public:
    RecordingOperation(std::string name, std::vector<std::string>& log, std::mutex& lock)
        : m_name(std::move(name))
        , m_log(log)
        , m_lock(lock)
    {
    }
    void run(AsyncOperationContext&) override { record("run"); }
    void complete() override { record("complete"); }
    void detach() override { record("detach"); }

private:
    void record(const char* what)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_log.push_back(m_name + " " + what);
    }
    std::string m_name;
    std::vector<std::string>& m_log;
    std::mutex& m_lock;
};

class AsyncWorker : public ::testing::Test {
protected:
    std::unique_ptr<AsyncOperation> operation(const char* name)
    {
        return std::make_unique<RecordingOperation>(name, log, lock);
    }
    std::vector<std::string> logged()
    {
        std::lock_guard<std::mutex> guard(lock);
        return log;
    }

    FakeQueue queue;
    std::vector<std::string> log;
    std::mutex lock;
    int idleStops { 0 };
};

TEST_F(AsyncWorker, RunsInOrderAndCompletesOnTheOwnersThread)
{
    AsyncOperationWorker worker(queue, [&] { ++idleStops; });
    ASSERT_TRUE(worker.start());
    worker.enqueue(operation("first"));
    worker.enqueue(operation("second"));
    queue.deliverOne();
    queue.deliverOne();
    std::vector<std::string> runs, completions;
    for (const std::string& entry : logged())
        (entry.ends_with(" run") ? runs : completions).push_back(entry);
    EXPECT_EQ(runs, (std::vector<std::string> { "first run", "second run" }));
    EXPECT_EQ(completions, (std::vector<std::string> { "first complete", "second complete" }));
    EXPECT_EQ(idleStops, 0);
}

TEST_F(AsyncWorker, StopDropsWaitingOperations)
{
    AsyncOperationWorker worker(queue, [&] { ++idleStops; });
    // Not started: nothing runs, so both wait in the queue.
    worker.enqueue(operation("a"));
    worker.enqueue(operation("b"));
    EXPECT_FALSE(worker.isQueueEmpty());
    worker.stop();
    EXPECT_TRUE(worker.isQueueEmpty());
    EXPECT_TRUE(worker.isStopRequested());
    EXPECT_EQ(logged(), (std::vector<std::string> { "a detach", "b detach" }));
}

TEST_F(AsyncWorker, AnIdleWorkerStopsOnlyAfterItsCompletionsWereDelivered)
{
    AsyncOperationWorker worker(queue, [&] { ++idleStops; }, 1);
    // Queued before the start, so the worker's first wait cannot time out with nothing to do.
    worker.enqueue(operation("only"));
    ASSERT_TRUE(worker.start());
    // Its completion waits undelivered for a while: the worker keeps waiting, posting nothing.
    while (logged().empty())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(queue.waiting(), 1u);
    queue.deliverOne();
    // Then a wait without work posts the idle notice, which stops the worker.
    queue.deliverOne();
    EXPECT_EQ(idleStops, 1);
    EXPECT_TRUE(worker.isStopRequested());
}

TEST_F(AsyncWorker, WorkQueuedAfterTheIdleNoticeKeepsTheWorker)
{
    AsyncOperationWorker worker(queue, [&] { ++idleStops; }, 1);
    ASSERT_TRUE(worker.start());
    // The first idle notice (nothing was ever queued).
    while (queue.waiting() == 0)
        std::this_thread::yield();
    worker.enqueue(operation("late"));
    while (logged().empty())
        std::this_thread::yield();
    // Notices posted before the completion find work came, or a completion undelivered, and
    // do nothing.
    while (logged().size() < 2)
        queue.deliverOne();
    EXPECT_EQ(idleStops, 0);
    EXPECT_FALSE(worker.isStopRequested());
    EXPECT_EQ(logged(), (std::vector<std::string> { "late run", "late complete" }));
}

// Work asked for outside the queue (a cancel) is finished by the before-wait hook: after every
// operation queued before it, and at once on an idle worker that is woken for it.
TEST_F(AsyncWorker, BeforeWaitHookRunsOnceTheQueueIsEmpty)
{
    AsyncOperationWorker worker(queue, [&] { ++idleStops; });
    std::mutex flagLock;
    bool asked = false;
    worker.setBeforeWait([&] {
        std::lock_guard<std::mutex> guard(flagLock);
        if (!asked)
            return;
        asked = false;
        queue.post([&] {
            std::lock_guard<std::mutex> record(lock);
            log.push_back("finished");
        });
    });
    ASSERT_TRUE(worker.start());
    worker.enqueue(operation("first"));
    worker.enqueue(operation("second"));
    // Asked after both were queued, as a cancel is: the worker may still be running them or
    // already waiting, and the wake covers the second case.
    {
        std::lock_guard<std::mutex> guard(flagLock);
        asked = true;
    }
    worker.wake();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.deliverOne());
    std::vector<std::string> delivered;
    for (const std::string& entry : logged()) {
        if (!entry.ends_with(" run"))
            delivered.push_back(entry);
    }
    EXPECT_EQ(delivered, (std::vector<std::string> { "first complete", "second complete", "finished" }));

    {
        std::lock_guard<std::mutex> guard(flagLock);
        asked = true;
    }
    worker.wake();
    ASSERT_TRUE(queue.deliverOne());
    EXPECT_EQ(logged().back(), "finished");
    EXPECT_EQ(idleStops, 0);
}

} // namespace
} // namespace storage
