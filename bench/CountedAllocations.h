#pragma once

// Benchmarks that show how many allocations their work makes count every allocation through
// operator new in their program. Include this header in one source file of a benchmark program
// only: it replaces the program's global operator new and delete. Memory from malloc (libraries
// in C) is outside the count.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace glimt::bench {

inline std::atomic<size_t> g_countedAllocations { 0 };

// Allocations through operator new since the program started.
inline size_t countedAllocations()
{
    return g_countedAllocations.load(std::memory_order_relaxed);
}

} // namespace glimt::bench

void* operator new(std::size_t size)
{
    glimt::bench::g_countedAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
