// The system's main program. Until the application host exists it exercises the
// runtime layers that are built and reports what they did: a run of allocations
// through the page heap and the fixed-size allocators, then the heap's figures
// and its representation.

#include "gc/EnterFrame.h"
#include "gc/FixedMalloc.h"
#include "gc/GCHeap.h"
#include "platform/PlatformTime.h"

#include <cstdio>

using grumel::FixedMalloc;
using grumel::GCHeap;

namespace {

struct Run {
    void* blocks[4];
    void* items[FixedMalloc::kNumSizeClasses][64];
    void* large;
};

void printFigures(const char* when)
{
    GCHeap* heap = GCHeap::instance();
    size_t asked = 0;
    size_t fixedBytes = 0;
    heap->fixedMalloc().getUsage(asked, fixedBytes);
    std::printf("%s: heap %zu pages, committed %zu, allocated %zu, decommitted %zu, directly mapped %zu, "
                "peak %zu bytes, FixedMalloc %zu bytes\n",
        when, heap->heapSize(), heap->committedPages(), heap->allocatedPages(), heap->decommittedPages(),
        heap->directlyMappedPages(), heap->peakHeapBytes(), fixedBytes);
}

// Runs inside the entry frame: nothing here has a destructor, so an out-of-memory
// abort may unwind it.
void exerciseHeap(void* data)
{
    Run* run = static_cast<Run*>(data);
    GCHeap* heap = GCHeap::instance();
    const size_t blockPages[4] = { 1, 4, 64, 300 };
    for (int i = 0; i < 4; ++i)
        run->blocks[i] = heap->alloc(blockPages[i], GCHeap::kExpand | GCHeap::kZero);
    FixedMalloc& fixed = heap->fixedMalloc();
    for (int sizeClass = 0; sizeClass < FixedMalloc::kNumSizeClasses; ++sizeClass) {
        for (void*& item : run->items[sizeClass])
            item = fixed.alloc(FixedMalloc::sizeClassSize(sizeClass));
    }
    run->large = fixed.alloc(10000);
    printFigures("after allocating");

    for (int i = 0; i < 4; ++i)
        heap->free(run->blocks[i]);
    for (auto& items : run->items) {
        for (void* item : items)
            fixed.free(item);
    }
    fixed.free(run->large);
    printFigures("after freeing");
    heap->decommit();
    printFigures("after decommit");
}

} // namespace

int main()
{
    platform::initTimerBase();
    std::printf("glimt: runtime foundation on %u processors\n", platform::getProcessorCount());

    grumel::GCHeapConfig config;
    config.initialSize = 256;
    GCHeap::enterLockInit();
    GCHeap::init(config);
    printFigures("new heap");

    static Run run;
    grumel::EntryResult result = grumel::callInEnterFrame(exerciseHeap, &run);
    if (result != grumel::EntryResult::Completed) {
        std::printf("the heap run did not complete\n");
        return 1;
    }
    GCHeap::instance()->dumpHeapRep();
    size_t leaked = GCHeap::destroy();
    std::printf("heap destroyed, %zu bytes leaked, %d ms\n", leaked, platform::platformGetTimer());
    return 0;
}
