// Memory shared between workers: compare-and-swap under contention, and a shared byte buffer
// written by several workers while another one grows it at a safepoint.

#include "vm/threads/Atomics.h"
#include "vm/threads/SharedByteBuffer.h"
#include "vm/threads/tests/TestIsolates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace pondrak::test {
namespace {

TEST(SharedMemory, CompareAndSwapFromEightThreadsLosesNoUpdate)
{
    alignas(4) uint8_t words[8] = {};
    constexpr int kThreads = 8;
    constexpr int kIncrements = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i) {
                for (int offset : { 0, 4 }) {
                    int32_t seen = __atomic_load_n(reinterpret_cast<int32_t*>(words + offset), __ATOMIC_SEQ_CST);
                    for (;;) {
                        int32_t found = compareAndSwapInt32(words + offset, seen, seen + 1);
                        if (found == seen)
                            break;
                        seen = found;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    int32_t first, second;
    std::memcpy(&first, words, 4);
    std::memcpy(&second, words + 4, 4);
    EXPECT_EQ(first, kThreads * kIncrements);
    EXPECT_EQ(second, kThreads * kIncrements);
    // A failed swap answers the word found and changes nothing.
    EXPECT_EQ(compareAndSwapInt32(words, 7, 9), first);
    std::memcpy(&second, words, 4);
    EXPECT_EQ(second, first);
}

// The window of one writer: it sees the buffer's storage through its observer, as a domain
// memory window would, and follows every move.
struct Window final : StorageObserver {
    uint8_t* storage { nullptr };
    uint32_t length { 0 };
    void storageChanged(uint8_t* newStorage, uint32_t newLength) override
    {
        storage = newStorage;
        length = newLength;
    }
};

struct Growth {
    SharedByteBuffer* buffer;
    uint32_t newCapacity;
};

// Moves the storage to a larger block: only safe while every holder stands still.
void grow(void* argument)
{
    auto* growth = static_cast<Growth*>(argument);
    SharedByteBuffer* buffer = growth->buffer;
    auto* storage = static_cast<uint8_t*>(std::calloc(growth->newCapacity, 1));
    std::memcpy(storage, buffer->storage, buffer->length);
    std::free(buffer->storage);
    buffer->storage = storage;
    buffer->capacity = growth->newCapacity;
    buffer->length = growth->newCapacity;
    buffer->notifyObservers();
}

TEST(SharedMemory, WorkersWriteASharedBufferWhileItGrowsAtSafepoints)
{
    FixedHeapRef<FunctionAggregate> aggregate = FunctionAggregate::create();
    FixedHeapRef<Isolate> primordial = aggregate->newIsolate(nullptr);
    FixedHeapRef<SharedByteBuffer> buffer(new SharedByteBuffer);
    constexpr uint32_t kRegion = 64;
    constexpr int kWriters = 4;
    buffer->storage = static_cast<uint8_t*>(std::calloc(kRegion * kWriters, 1));
    buffer->capacity = buffer->length = kRegion * kWriters;
    std::vector<std::unique_ptr<Window>> windows;
    for (int i = 0; i < kWriters; ++i) {
        windows.push_back(std::make_unique<Window>());
        windows.back()->storageChanged(buffer->storage, buffer->length);
        buffer->addObserver(windows.back().get());
    }

    std::atomic<bool> stop { false };
    std::atomic<int> rounds[kWriters] = {};
    for (int w = 0; w < kWriters; ++w) {
        FixedHeapRef<Isolate> writer = aggregate->newIsolate(primordial.get());
        Window* window = windows[size_t(w)].get();
        asFunctionIsolate(writer)->body = [&, w, window](FunctionIsolate* isolate) {
            for (int round = 1; !stop.load(); ++round) {
                // Script code between interrupt checks: the window cannot move under it.
                std::memset(window->storage + w * kRegion, round & 0xFF, kRegion);
                rounds[w].store(round);
                isolate->fakeCore.poll();
            }
        };
        ASSERT_TRUE(aggregate->spawnIsolateThread(writer.get()));
    }
    for (int w = 0; w < kWriters; ++w)
        ASSERT_TRUE(eventually([&] { return rounds[w].load() > 0; }));
    FakeCore growerCore;
    {
        AggregateSafepointScope scope(aggregate.get(), &growerCore.interruptWord, &growerCore);
        for (uint32_t capacity = 2 * kRegion * kWriters; capacity <= 32 * kRegion * kWriters; capacity *= 2) {
            Growth growth { buffer.get(), capacity };
            aggregate->runAtSafepoint(grow, &growth);
        }
    }
    int seen[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        seen[w] = rounds[w].load();
        ASSERT_TRUE(eventually([&] { return rounds[w].load() > seen[w] + 1; }));
    }
    stop = true;
    aggregate->setIsolateState(primordial.get(), IsolateState::Terminated);
    aggregate->waitForIsolates();
    EXPECT_EQ(buffer->length, 32 * kRegion * kWriters);
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(windows[size_t(w)]->storage, buffer->storage);
        uint8_t last = uint8_t(rounds[w].load() & 0xFF);
        for (uint32_t i = 0; i < kRegion; ++i)
            ASSERT_EQ(buffer->storage[w * kRegion + i], last) << "writer " << w;
    }
    // Bytes past the writers' regions were never written: the growth kept them zero.
    EXPECT_EQ(buffer->storage[kRegion * kWriters], 0);
}

} // namespace
} // namespace pondrak::test
