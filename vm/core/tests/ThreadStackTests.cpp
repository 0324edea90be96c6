// The floor of a thread's stack: a reserve above the low end, a quarter of a small stack, and
// no floor for a stack too small to check; the calling frame always lies above it.

#include "vm/core/ThreadStack.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace pondrak {
namespace {

struct StackProbe {
    size_t size;
    uintptr_t floor { 0 };
    uintptr_t low { 0 };
    // What the thread got: the system may round the size asked for up.
    size_t actual { 0 };
    uintptr_t frame { 0 };
};

// Runs the probe on a thread of the probe's stack size.
void probeOnThread(StackProbe& probe)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, probe.size), 0);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        auto* p = static_cast<StackProbe*>(argument);
        p->floor = threadStackFloor(size_t(1) << 20);
        pthread_attr_t own;
        pthread_getattr_np(pthread_self(), &own);
        void* low = nullptr;
        size_t size = 0;
        pthread_attr_getstack(&own, &low, &size);
        pthread_attr_destroy(&own);
        p->low = reinterpret_cast<uintptr_t>(low);
        p->actual = size;
        p->frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &probe), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(ThreadStack, FloorsKeepAReserveOrAQuarterOfSmallStacks)
{
    const size_t reserve = size_t(1) << 20;
    // 2 MiB is a worker thread's stack: it must be checked.
    for (size_t size : { size_t(8) << 20, size_t(2) << 20, size_t(256) << 10, size_t(64) << 10 }) {
        StackProbe probe { size };
        probeOnThread(probe);
        ASSERT_GE(probe.actual, size);
        if (probe.actual < (size_t(256) << 10)) {
            EXPECT_EQ(probe.floor, 0u) << size;
            continue;
        }
        size_t kept = probe.actual / 4 < reserve ? probe.actual / 4 : reserve;
        EXPECT_EQ(probe.floor, probe.low + kept) << size;
        EXPECT_GT(probe.frame, probe.floor) << size;
    }
}

} // namespace
} // namespace pondrak
