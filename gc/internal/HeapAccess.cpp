#include "gc/internal/HeapAccess.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csetjmp>
#include <pthread.h>
#include <time.h>

// FIXME: forward to the page heap, the entry frame and the VM platform layer once they
// exist; until then blocks come from the C library.

namespace grumel {

GCHeap* processHeap()
{
    return nullptr;
}

void* heapAllocPages(GCHeap*, size_t pages, int flags)
{
    void* memory = std::aligned_alloc(4096, pages * 4096);
    if (!memory) {
        if (flags & HeapCanFail)
            return nullptr;
        abortOutOfMemory();
    }
    std::memset(memory, 0, pages * 4096);
    return memory;
}

void heapFreePages(GCHeap*, void* pages)
{
    std::free(pages);
}

size_t heapPagesInUse(GCHeap*)
{
    return 0;
}

void heapDecommit(GCHeap*) { }
void heapAddCollector(GCHeap*, GC*) { }
void heapRemoveCollector(GCHeap*, GC*) { }

CollectorHeapConfig heapCollectorConfig(GCHeap*)
{
    return CollectorHeapConfig();
}

void abortObjectTooLarge()
{
    std::fprintf(stderr, "Implementation limit exceeded: attempting to allocate too-large object\n");
    std::abort();
}

void abortOutOfMemory()
{
    std::fprintf(stderr, "error: out of memory\n");
    std::abort();
}

void abortInconsistentState(const char* text)
{
    std::fprintf(stderr, "Inconsistent heap state: %s\n", text);
    std::abort();
}

static thread_local GC* t_currentCollector;

GC* threadCurrentCollector()
{
    return t_currentCollector;
}

void setThreadCurrentCollector(GC* gc)
{
    t_currentCollector = gc;
}

void registerAbortUnwind(CollectorAbortUnwindBase*) { }
void unregisterAbortUnwind(CollectorAbortUnwindBase*) { }

uintptr_t threadStackTop()
{
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    void* base;
    size_t size;
    pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_destroy(&attributes);
    return reinterpret_cast<uintptr_t>(base) + size;
}

void callWithRegistersSaved(void (*function)(void*, void*), void* argument)
{
    std::jmp_buf buffer;
    setjmp(buffer);
    volatile char marker = 0;
    function(const_cast<char*>(&marker), argument);
    (void)marker;
}

uint64_t clockTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000 + uint64_t(now.tv_nsec);
}

uint64_t clockTicksPerSecond()
{
    return 1000000000;
}

void collectorLog(const char* format, ...)
{
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    std::fputs(buffer, stdout);
}

} // namespace grumel
