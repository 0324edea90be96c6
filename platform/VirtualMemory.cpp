#include "platform/VirtualMemory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#ifndef PR_SET_VMA
#define PR_SET_VMA 0x53564d41
#define PR_SET_VMA_ANON_NAME 0
#endif

namespace platform {

namespace {

std::atomic<VirtualMemoryFaultHook> s_faultHook { nullptr };

bool isFaultInjected(VirtualMemoryOperation operation, void* address, size_t length)
{
    VirtualMemoryFaultHook hook = s_faultHook.load(std::memory_order_acquire);
    return hook && hook(operation, address, length);
}

// Names the mapping so that the heap's memory can be told apart in the process's
// region listing. Kernels that cannot name anonymous mappings refuse it, which is harmless.
void tagMapping(void* address, size_t length)
{
    if (kernelMajorVersion() < 5)
        return;
    prctl(PR_SET_VMA, PR_SET_VMA_ANON_NAME, reinterpret_cast<unsigned long>(address), length, "grumel-heap");
}

// Committed pages are about to be written: the system supplies them all in one call, at
// about half the cost of a fault on each page's first store (far more where faults trap to a
// hypervisor). Kernels before 5.14 refuse the advice, and the pages then come one fault at a
// time as before.
void populatePages(void* address, size_t length)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    madvise(address, length, MADV_POPULATE_WRITE);
}

void* mapAnonymous(void* address, size_t length, int protection, int extraFlags)
{
    void* result = mmap(address, length, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | extraFlags, -1, 0);
    return result == MAP_FAILED ? nullptr : result;
}

} // namespace

void setVirtualMemoryFaultHook(VirtualMemoryFaultHook hook)
{
    s_faultHook.store(hook, std::memory_order_release);
}

size_t systemPageSize()
{
    static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return pageSize;
}

void* reserveAddressSpace(void* address, size_t length, bool exact)
{
    if (isFaultInjected(VirtualMemoryOperation::Reserve, address, length))
        return nullptr;
    void* result = mapAnonymous(address, length, PROT_NONE, exact ? MAP_FIXED_NOREPLACE : 0);
    if (!result)
        return nullptr;
    if (exact && result != address) {
        // Kernels without MAP_FIXED_NOREPLACE treat it as a hint.
        munmap(result, length);
        return nullptr;
    }
    tagMapping(result, length);
    return result;
}

bool commitPages(void* address, size_t length)
{
    if (isFaultInjected(VirtualMemoryOperation::Commit, address, length))
        return false;
    void* result = mapAnonymous(address, length, PROT_READ | PROT_WRITE, MAP_FIXED);
    if (result != address)
        return false;
    tagMapping(result, length);
    populatePages(result, length);
    return true;
}

bool decommitPages(void* address, size_t length)
{
    if (isFaultInjected(VirtualMemoryOperation::Decommit, address, length))
        return false;
    // Replacing the pages with a fresh inaccessible mapping frees them and keeps the
    // range ours in one step, so no other mapping can slip in between.
    void* result = mapAnonymous(address, length, PROT_NONE, MAP_FIXED);
    if (result != address)
        return false;
    madvise(address, length, MADV_DONTFORK);
    tagMapping(address, length);
    return true;
}

bool releaseAddressSpace(void* address, size_t length)
{
    if (isFaultInjected(VirtualMemoryOperation::Release, address, length))
        return false;
    return munmap(address, length) == 0;
}

std::vector<MemoryRegion> listMemoryRegions()
{
    std::vector<MemoryRegion> regions;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return regions;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, permissions) != 3)
            continue;
        regions.push_back(
            { start, end, permissions[0] == 'r', permissions[1] == 'w', permissions[2] == 'x', permissions[3] == 'p' });
    }
    std::fclose(maps);
    return regions;
}

size_t privateResidentPages()
{
    // The rollup sums the private resident figures of every region of the process.
    if (FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r")) {
        char line[256];
        size_t kilobytes = 0;
        while (std::fgets(line, sizeof line, rollup)) {
            unsigned long value = 0;
            if (std::sscanf(line, "Private_Clean: %lu kB", &value) == 1
                || std::sscanf(line, "Private_Dirty: %lu kB", &value) == 1)
                kilobytes += value;
        }
        std::fclose(rollup);
        return kilobytes * 1024 / systemPageSize();
    }
    unsigned long size = 0;
    unsigned long resident = 0;
    unsigned long shared = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    int fields = std::fscanf(statm, "%lu %lu %lu", &size, &resident, &shared);
    std::fclose(statm);
    if (fields != 3 || shared > resident)
        return 0;
    return resident - shared;
}

int kernelMajorVersion()
{
    static const int major = [] {
        utsname name;
        if (uname(&name) != 0)
            return 0;
        return std::atoi(name.release);
    }();
    return major;
}

} // namespace platform
