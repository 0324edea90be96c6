#pragma once

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "platform/VMPI.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace foundation {

// A path in the tests' temporary folder that no other process writes: the tests of several
// builds or runs may run at once on one machine, and a file of a fixed name there would be
// written over, or removed, by another's.
inline std::string processTempPath(const std::string& name)
{
    return ::testing::TempDir() + "glimt-" + std::to_string(::getpid()) + "-" + name;
}

// Owners of texts from the runtime allocator.
struct SystemFree {
    void operator()(void* p) const { grumel::systemFree(p); }
};
using Text = std::unique_ptr<char, SystemFree>;
using Units = std::unique_ptr<uint16_t, SystemFree>;

// The heap reports its aborts through the log; death tests install this to read them on the error stream.
inline void logToStandardError(const char* text)
{
    std::fputs(text, stderr);
}

// A test that runs on a page heap of its own, destroyed when the test ends.
class HeapFixture : public ::testing::Test {
protected:
    void createHeap() { createHeapWithLimit(nullptr); }

    // A tiny limit through the environment, as a constrained device would set it.
    void createHeapWithLimit(const char* pages)
    {
        if (pages)
            ::setenv("GRUMEL_HEAP_LIMIT", pages, 1);
        grumel::GCHeapConfig config;
        ::unsetenv("GRUMEL_HEAP_LIMIT");
        config.initialSize = 256;
        grumel::GCHeap::enterLockInit();
        grumel::GCHeap::init(config);
    }

    void TearDown() override
    {
        if (grumel::GCHeap::instance())
            grumel::GCHeap::destroy();
    }
};

// A test with its page heap created before it starts.
class HeapTest : public HeapFixture {
protected:
    void SetUp() override { createHeap(); }
};

} // namespace foundation
