/*
 * Tests address hints and the functions that allocate, resize and free raw blocks. The plain cases
 * run without creating a heap. The SystemAllocFailureTest cases create one with a recording
 * listener, then request a size that cannot be met. The journal shows whether the listener was
 * asked before the call returned null or aborted, and callInEnterFrame() turns an abort into a
 * result the test can compare.
 */
#include "HeapTestSupport.h"

#include "gc/EnterFrame.h"
#include "gc/SystemAlloc.h"

#include <cstring>

namespace grumel {
namespace {

using testing::HeapTest;
using testing::RecordingListener;
using Journal = std::vector<std::pair<int, testing::StatusChange>>;

// 2 to the 62nd bytes is more than a 64-bit process can map, so a request fails however much
// memory the machine has.
constexpr size_t kImpossible = size_t(1) << 62;

TEST(AddressHint, PageAlignedBetween64And68Gigabytes)
{
    for (int i = 0; i < 1000; ++i) {
        uintptr_t hint = reinterpret_cast<uintptr_t>(heapAddressHint());
        ASSERT_EQ(hint % 4096, 0u);
        ASSERT_GE(hint, 0x1000000000u);
        ASSERT_LT(hint, 0x1100000000u);
    }
}

TEST(AddressHint, FollowsTheGeneratorFromItsSeed)
{
    // From address_hint_sequence.py.
    static const uintptr_t expected[]
        = { 0x1043244000, 0x1028203000, 0x10e6d19000, 0x1031e53000, 0x107c50c000, 0x101849d000 };
    // The fixed seed makes the sequence repeatable; each next() advances the generator, so the
    // expected values must stay in this order.
    AddressHintGenerator generator(0x12345678);
    for (uintptr_t hint : expected)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(addressHintFrom(generator.next())), hint);
}

TEST(SystemAlloc, ZeroFillAndSizes)
{
    EXPECT_EQ(systemAllocOrNull(0, false), nullptr);
    auto* memory = static_cast<unsigned char*>(systemAlloc(1000, kSystemAllocZero));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(memory[i], 0);
    systemFree(memory);
    systemFreeIfAny(nullptr);
    void* codec = codecAlloc(64, 0);
    EXPECT_NE(codec, nullptr);
    codecFree(codec);
}

// A resized block keeps its bytes up to the smaller size, grown small or large (the large block may be
// remapped) and shrunk again; a size of 0 keeps a block to free.
TEST(SystemAlloc, ReallocKeepsTheBytes)
{
    auto* memory = static_cast<unsigned char*>(systemAlloc(1000));
    // The pattern wraps modulo 256 and, 7 being odd, repeats after 256 bytes, so bytes copied to a
    // slightly wrong offset would show.
    for (int i = 0; i < 1000; ++i)
        memory[i] = static_cast<unsigned char>(i * 7);
    for (size_t size : { size_t(4000), size_t(3) << 20, size_t(64) << 20 }) {
        memory = static_cast<unsigned char*>(systemRealloc(memory, size));
        ASSERT_NE(memory, nullptr);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(memory[i], static_cast<unsigned char>(i * 7)) << size;
        // Writing the last byte shows that the block is usable up to its new size, not just where
        // the old bytes lie.
        memory[size - 1] = 1;
    }
    memory = static_cast<unsigned char*>(systemRealloc(memory, 10));
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(memory[i], static_cast<unsigned char>(i * 7));
    memory = static_cast<unsigned char*>(systemRealloc(memory, 0));
    ASSERT_NE(memory, nullptr);
    systemFree(memory);
}

class SystemAllocFailureTest : public HeapTest {
protected:
    void SetUp() override
    {
        GCHeap* heap = createHeap(smallConfig(256));
        heap->addStatusListener(&m_listener);
    }

    // The journal is declared before the listener because members are constructed in that order
    // and the listener is built from it.
    Journal m_journal;
    RecordingListener m_listener { 1, m_journal };
};

TEST_F(SystemAllocFailureTest, CanFailReturnsNullAndAsksNobody)
{
    EXPECT_EQ(systemAlloc(kImpossible, kSystemAllocCanFail), nullptr);
    EXPECT_EQ(systemAllocOrNull(kImpossible, true), nullptr);
    EXPECT_EQ(allocOrAbort(kImpossible, kAllocOrAbortCanFail), nullptr);
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(SystemAllocFailureTest, ReallocThatCanFailKeepsTheBlock)
{
    auto* memory = static_cast<unsigned char*>(systemAlloc(16));
    std::memset(memory, 0x5a, 16);
    EXPECT_EQ(systemRealloc(memory, kImpossible, kSystemAllocCanFail), nullptr);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(memory[i], 0x5a);
    EXPECT_TRUE(m_journal.empty());
    systemFree(memory);
}

TEST_F(SystemAllocFailureTest, ReallocAsksOnceThenAborts)
{
    testing::captureLog();
    // A lambda without captures can reach this block only if the variable is static.
    static void* s_block;
    s_block = systemAlloc(16);
    EXPECT_EQ(callInEnterFrame([](void*) { systemRealloc(s_block, kImpossible); }, nullptr), EntryResult::Aborted);
    // The entry { 0, 0 } comes from asking after the first failure and { 1, 3 } from the abort;
    // allocOrAbort() below yields just the second.
    Journal expected { { 1, { 0, 0 } }, { 1, { 1, 3 } } };
    EXPECT_EQ(m_journal, expected);
    // The aborted resize left the old block allocated, so it still has to be freed.
    systemFree(s_block);
}

TEST_F(SystemAllocFailureTest, FirstFailureAsksOnceSecondAborts)
{
    testing::captureLog();
    EXPECT_EQ(callInEnterFrame([](void*) { systemAlloc(kImpossible); }, nullptr), EntryResult::Aborted);
    Journal expected { { 1, { 0, 0 } }, { 1, { 1, 3 } } };
    EXPECT_EQ(m_journal, expected);
    EXPECT_NE(testing::capturedLog().find("error: out of memory\n"), std::string::npos);
}

TEST_F(SystemAllocFailureTest, AllocOrAbortAbortsWithoutAsking)
{
    EXPECT_EQ(callInEnterFrame([](void*) { allocOrAbort(kImpossible); }, nullptr), EntryResult::Aborted);
    Journal expected { { 1, { 1, 3 } } };
    EXPECT_EQ(m_journal, expected);
}

} // namespace
} // namespace grumel
