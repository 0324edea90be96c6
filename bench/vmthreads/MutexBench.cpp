// Mutex lock and unlock against std::mutex in the same run, alone and contended by several
// threads, and a message round trip between two threads over wait queues.

#include "vm/threads/ChannelQueue.h"
#include "vm/threads/MutexState.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace pondrak {
namespace {

MutexState* sharedMutex()
{
    static FixedHeapRef<MutexState> mutex(new MutexState);
    return mutex.get();
}

std::mutex s_stdMutex;
int64_t s_counter = 0;

// The C library locks without atomic instructions while a process has one thread; workers
// never run in such a process, so a parked thread makes both sides pay for real atomics.
struct SecondThread {
    SecondThread()
    {
        thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            parked.wait(lock, [this] { return done; });
        });
    }
    ~SecondThread()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        parked.notify_one();
        thread.join();
    }
    std::mutex mutex;
    std::condition_variable parked;
    bool done { false };
    std::thread thread;
};
SecondThread s_secondThread;

void BM_MutexStateLockUnlock(benchmark::State& state)
{
    MutexState* mutex = sharedMutex();
    for (auto _ : state) {
        mutex->lock(nullptr);
        ++s_counter;
        mutex->unlock();
    }
}

void BM_StdMutexLockUnlock(benchmark::State& state)
{
    for (auto _ : state) {
        s_stdMutex.lock();
        ++s_counter;
        s_stdMutex.unlock();
    }
}

BENCHMARK(BM_MutexStateLockUnlock);
BENCHMARK(BM_StdMutexLockUnlock);
BENCHMARK(BM_MutexStateLockUnlock)->Threads(4)->UseRealTime();
BENCHMARK(BM_StdMutexLockUnlock)->Threads(4)->UseRealTime();

// One side of a channel: a queue of records guarded by a wait queue's lock.
struct Channel {
    WaitQueue lock;
    ChannelQueue records;

    void send(TransferRecord* record)
    {
        WaiterNode node;
        WaitScope scope(node, lock, nullptr);
        records.push(record);
        lock.monitor().broadcast();
    }
    TransferRecord* receive()
    {
        WaiterNode node;
        WaitScope scope(node, lock, nullptr);
        TransferRecord* record = nullptr;
        while (!records.pop(record))
            lock.monitor().wait();
        return record;
    }
};

struct Message : TransferRecord {
    bool last { false };
};

void BM_ChannelRoundTrip(benchmark::State& state)
{
    Channel ping;
    Channel pong;
    std::thread echo([&] {
        for (;;) {
            auto* message = static_cast<Message*>(ping.receive());
            bool last = message->last;
            pong.send(message);
            if (last)
                return;
        }
    });
    for (auto _ : state) {
        ping.send(new Message);
        delete pong.receive();
    }
    auto* last = new Message;
    last->last = true;
    ping.send(last);
    delete pong.receive();
    echo.join();
}

BENCHMARK(BM_ChannelRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace pondrak
