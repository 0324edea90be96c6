/*
 * Checks address-space reservation, page commit and release, and the system figures against the
 * running kernel. Most memory tests follow one cycle of reserving without access, committing,
 * using and releasing, and the first one confirms each step in the process's list of mapped
 * regions. The fault hook is shared by the whole process, so the test that sets it must clear it
 * before real operations can succeed again.
 */
#include "platform/VirtualMemory.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>

namespace {

// The sizes below are counted in this unit; the first memory test stops at once if the system's
// page size differs.
constexpr size_t kPage = 4096;

// Finds the region holding the address, with the end excluded, or null when nothing is mapped
// there. The result points into the given vector, so it must be looked up again once the list is
// refreshed.
const platform::MemoryRegion* regionAt(const std::vector<platform::MemoryRegion>& regions, const void* address)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    for (const platform::MemoryRegion& region : regions) {
        if (value >= region.start && value < region.end)
            return &region;
    }
    return nullptr;
}

TEST(VirtualMemory, ReserveCommitDecommitRelease)
{
    ASSERT_EQ(platform::systemPageSize(), kPage);
    char* base = static_cast<char*>(platform::reserveAddressSpace(nullptr, 64 * kPage, false));
    ASSERT_NE(base, nullptr);
    auto regions = platform::listMemoryRegions();
    const platform::MemoryRegion* reserved = regionAt(regions, base);
    ASSERT_NE(reserved, nullptr);
    EXPECT_FALSE(reserved->readable);

    ASSERT_TRUE(platform::commitPages(base, 8 * kPage));
    // Fills the pages with a non-zero byte so that the zero check after the second commit proves
    // the old contents were dropped.
    std::memset(base, 0x7F, 8 * kPage);
    regions = platform::listMemoryRegions();
    const platform::MemoryRegion* committed = regionAt(regions, base);
    ASSERT_NE(committed, nullptr);
    EXPECT_TRUE(committed->readable && committed->writable && committed->privateMapping);
    // Page 8 is the first one past the committed 0 to 7; it must still be reserved but not
    // readable.
    EXPECT_FALSE(regionAt(regions, base + 8 * kPage)->readable);

    ASSERT_TRUE(platform::decommitPages(base, 8 * kPage));
    regions = platform::listMemoryRegions();
    // Decommitting takes away access but keeps the reservation, so a region is still found here;
    // only the release makes the lookup return null.
    EXPECT_FALSE(regionAt(regions, base)->readable);
    ASSERT_TRUE(platform::commitPages(base, 8 * kPage));
    EXPECT_TRUE(std::all_of(base, base + 8 * kPage, [](char byte) { return byte == 0; }));

    EXPECT_TRUE(platform::releaseAddressSpace(base, 64 * kPage));
    regions = platform::listMemoryRegions();
    EXPECT_EQ(regionAt(regions, base), nullptr);
}

TEST(VirtualMemory, ExactReservationRefusesATakenPlace)
{
    char* base = static_cast<char*>(platform::reserveAddressSpace(nullptr, 16 * kPage, false));
    ASSERT_NE(base, nullptr);
    // Pages 4 to 7 lie inside the 16 reserved pages, so an exact request for them has to fail
    // instead of moving elsewhere.
    EXPECT_EQ(platform::reserveAddressSpace(base + 4 * kPage, 4 * kPage, true), nullptr);
    // Right behind the reservation is usually free; when it is, the place is honoured exactly.
    void* behind = platform::reserveAddressSpace(base + 16 * kPage, 4 * kPage, true);
    if (behind) {
        EXPECT_EQ(behind, base + 16 * kPage);
        platform::releaseAddressSpace(behind, 4 * kPage);
    }
    platform::releaseAddressSpace(base, 16 * kPage);
}

TEST(VirtualMemory, HintIsOnlyAHint)
{
    // The hint, 0x1000007000, is page-aligned. Both reservations are alive together, so the second
    // cannot be given the same place and must still succeed somewhere else.
    void* hint = reinterpret_cast<void*>(uintptr_t(0x1000000000) + 0x7000);
    void* first = platform::reserveAddressSpace(hint, 4 * kPage, false);
    void* second = platform::reserveAddressSpace(hint, 4 * kPage, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    platform::releaseAddressSpace(first, 4 * kPage);
    platform::releaseAddressSpace(second, 4 * kPage);
}

// Vetoes each operation whatever its kind, address or size; true means fail.
bool failEverything(platform::VirtualMemoryOperation, void*, size_t)
{
    return true;
}

TEST(VirtualMemory, FaultHookFailsOperations)
{
    platform::setVirtualMemoryFaultHook(failEverything);
    EXPECT_EQ(platform::reserveAddressSpace(nullptr, kPage, false), nullptr);
    // The hook is lifted for one real reservation, so that the calls after it fail because of the
    // hook and not because of a bad address.
    platform::setVirtualMemoryFaultHook(nullptr);
    void* base = platform::reserveAddressSpace(nullptr, kPage, false);
    platform::setVirtualMemoryFaultHook(failEverything);
    EXPECT_FALSE(platform::commitPages(base, kPage));
    EXPECT_FALSE(platform::decommitPages(base, kPage));
    EXPECT_FALSE(platform::releaseAddressSpace(base, kPage));
    platform::setVirtualMemoryFaultHook(nullptr);
    // The refused release must have left the reservation in place, or this one would have nothing
    // to release.
    EXPECT_TRUE(platform::releaseAddressSpace(base, kPage));
}

TEST(VirtualMemory, ResidentPagesGrowWhenPagesAreTouched)
{
    size_t before = platform::privateResidentPages();
    char* base = static_cast<char*>(platform::reserveAddressSpace(nullptr, 2048 * kPage, false));
    ASSERT_TRUE(platform::commitPages(base, 2048 * kPage));
    // One write in each page is enough to make it resident. Of the 2048 pages, 8 MiB, only half
    // must show up, which leaves room for other pages of the process to go out of the count
    // meanwhile.
    for (size_t page = 0; page < 2048; ++page)
        base[page * kPage] = 1;
    EXPECT_GE(platform::privateResidentPages(), before + 1024);
    platform::releaseAddressSpace(base, 2048 * kPage);
}

// Whether the kernel supplies a range's pages on request (Linux 5.14 and later).
bool kernelPopulatesOnRequest()
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    // The only sure test is to try it on a spare page: a kernel that does not know the advice
    // value rejects the call.
    void* scratch = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bool supported = madvise(scratch, kPage, MADV_POPULATE_WRITE) == 0;
    munmap(scratch, kPage);
    return supported;
}

// The heap commits pages it is about to hand out: they are resident before anything touches
// them, rather than coming one fault at a time.
TEST(VirtualMemory, CommittedPagesAreResidentAtOnce)
{
    if (!kernelPopulatesOnRequest())
        GTEST_SKIP() << "the kernel supplies pages only as they are touched";
    size_t before = platform::privateResidentPages();
    char* base = static_cast<char*>(platform::reserveAddressSpace(nullptr, 2048 * kPage, false));
    ASSERT_TRUE(platform::commitPages(base, 2048 * kPage));
    // Measured before the test itself touches a page, so the growth can come only from the commit.
    // The read below then checks that the last page is zero-filled.
    EXPECT_GE(platform::privateResidentPages(), before + 1024);
    EXPECT_EQ(base[2047 * kPage], 0);
    platform::releaseAddressSpace(base, 2048 * kPage);
}

TEST(SystemInfo, Figures)
{
    EXPECT_GE(platform::processorCount(), 1u);
    EXPECT_GT(platform::kernelMajorVersion(), 0);
    uint64_t cpu = 0;
    EXPECT_TRUE(platform::processCpuMicroseconds(cpu));
    platform::TaskMemory memory {};
    ASSERT_TRUE(platform::taskMemory(memory));
    EXPECT_GT(memory.residentBytes, 0u);
    EXPECT_GE(memory.virtualBytes, memory.residentBytes);
    int local = 0;
    char* stackBase = static_cast<char*>(platform::currentThreadStackBase());
    // The base is the high end of the stack, so it lies above a local of this frame.
    EXPECT_GT(stackBase, reinterpret_cast<char*>(&local));
    unsigned char bytes[64] = {};
    EXPECT_TRUE(platform::randomBytes(bytes, sizeof bytes));
    // 64 random bytes are all zero with a chance of 2^-512, so a failure means the buffer was not
    // filled.
    EXPECT_TRUE(std::any_of(std::begin(bytes), std::end(bytes), [](unsigned char byte) { return byte != 0; }));
    EXPECT_GT(platform::processId(), 0);
}

} // namespace
