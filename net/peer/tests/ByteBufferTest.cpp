/*
 * Pins down how byte buffers own, grow, expose and compare their memory, and how bit arrays handle
 * edges and ranges. The buffer tests go from the attach modes through growth and reuse to hex
 * text, ordering, hashing and checksums, mostly checking content as hex or text. Refused calls are
 * checked too, often along with what they leave behind. The bit array tests compare range setting
 * with the same bits set one at a time.
 */
#include "net/peer/support/BitArray.h"
#include "net/peer/support/ByteBuffer.h"

#include "PeerTestSupport.h"
#include "foundation/memory/CodecAllocation.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace peer {
namespace {

using testing::toHex;

std::string textOf(const ByteBuffer& buffer)
{
    // Built from the length, so no terminator is needed and zero bytes are kept.
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
}

TEST(ByteBuffer, AttachCopiesViewsOrAdopts)
{
    const char text[] = "hello";
    ByteBuffer copy(text, 5, 0);
    EXPECT_NE(copy.data(), reinterpret_cast<const uint8_t*>(text));
    EXPECT_EQ(textOf(copy), "hello");
    EXPECT_FALSE(copy.attach(text, 5, 0)) << "a buffer with memory takes no other";

    ByteBuffer view(text, 5, ByteBuffer::UseInPlace);
    EXPECT_EQ(view.data(), reinterpret_cast<const uint8_t*>(text));
    EXPECT_FALSE(view.setLength(6)) << "a view never passes the caller's memory";
    // A view may shrink and grow back, as long as it stays within the five bytes it was given.
    EXPECT_TRUE(view.setLength(3));
    EXPECT_TRUE(view.setLength(5));

    ByteBuffer none;
    EXPECT_FALSE(none.attach(nullptr, 4, ByteBuffer::UseInPlace));
    EXPECT_EQ(none.data(), nullptr);

    void* block = cryptoMalloc(4);
    std::memcpy(block, "abcd", 4);
    {
        // The block comes from the crypto allocator and is not freed here: ownership passes to the
        // buffer, which then grows it from 4 to 6 bytes.
        ByteBuffer adopted(block, 4, ByteBuffer::UseInPlace | ByteBuffer::TakeOwnership | ByteBuffer::MayGrow);
        EXPECT_TRUE(adopted.append("ef", 2));
        EXPECT_EQ(textOf(adopted), "abcdef");
    }
}

TEST(ByteBuffer, LengthGrowthAndBounds)
{
    ByteBuffer bounded;
    ASSERT_TRUE(bounded.attach(nullptr, 8, ByteBuffer::Bounded));
    EXPECT_FALSE(bounded.setLength(9));
    EXPECT_TRUE(bounded.setLength(8));
    EXPECT_TRUE(bounded.setLength(2));
    // `grow` takes the extra bytes, not the new length: 2 + 7 = 9 passes the bound of 8.
    EXPECT_FALSE(bounded.grow(7));

    ByteBuffer growing;
    EXPECT_TRUE(growing.setLength(3));
    EXPECT_EQ(toHex(growing.data(), growing.length()), "000000");
    // Dirties a byte that the next call cuts off; when the length returns to 4, it must read as
    // zero and not as AA.
    growing.data()[2] = 0xAA;
    EXPECT_TRUE(growing.setLength(1));
    EXPECT_TRUE(growing.setLength(4));
    EXPECT_EQ(toHex(growing.data(), growing.length()), "00000000") << "bytes exposed again read as zero";
    // Adding this to the length of 4 would overflow 32 bits, so it must be refused, not wrapped to
    // a small size.
    EXPECT_FALSE(growing.grow(UINT32_MAX));
    // A null source still lengthens the buffer, here from 4 to 6.
    EXPECT_TRUE(growing.append(nullptr, 2));
    EXPECT_EQ(growing.length(), 6u);
    EXPECT_FALSE(growing.appendBuffer(nullptr));
}

// A buffer emptied and filled again within its memory keeps that memory (a message buffer reused
// for message after message allocates once), and bytes exposed again still read as zero.
TEST(ByteBuffer, RefillingWithinItsMemoryKeepsIt)
{
    ByteBuffer buffer("abcdef", 6, 0);
    const uint8_t* memory = buffer.data();
    ASSERT_TRUE(buffer.setLength(0));
    ASSERT_TRUE(buffer.append("xy", 2));
    // The old bytes "cde" still lay in positions 2 to 4, so they have to be cleared when the
    // length grows over them.
    ASSERT_TRUE(buffer.setLength(5));
    EXPECT_EQ(buffer.data(), memory);
    EXPECT_EQ(toHex(buffer.data(), buffer.length()), "7879000000");
    // The sixth byte fits the original memory exactly, so the data pointer must not move.
    ASSERT_TRUE(buffer.append("z", 1));
    EXPECT_EQ(buffer.data(), memory);
    EXPECT_EQ(toHex(buffer.data(), buffer.length()), "78790000007a");
    // Twelve bytes no longer fit in six, so the data may move and only the content is checked from
    // here on.
    ASSERT_TRUE(buffer.append("longer", 6));
    EXPECT_EQ(buffer.length(), 12u);
    EXPECT_EQ(textOf(buffer).substr(6), "longer");
}

TEST(ByteBuffer, AppendsItsOwnBytes)
{
    ByteBuffer buffer("abc", 3, 0);
    // The source lies inside the buffer being grown, so the append must survive its memory moving.
    // Three bytes become 6, then 12.
    ASSERT_TRUE(buffer.append(buffer.data(), buffer.length()));
    ASSERT_TRUE(buffer.appendBuffer(&buffer));
    EXPECT_EQ(textOf(buffer), "abcabcabcabc");
    ByteBuffer hex("\x12\x34", 2, 0);
    ASSERT_TRUE(hex.appendHex(&hex));
    // The first two bytes are the raw 12 34, shown as hex; the rest is the appended text "1234".
    EXPECT_EQ(toHex(hex.data(), 2) + textOf(hex).substr(2), "12341234");
}

TEST(ByteBuffer, HexTexts)
{
    struct Case {
        const char* text;
        bool accepted;
        const char* bytes;
    };
    static const Case cases[] = {
        { nullptr, true, "" },
        { "", true, "" },
        { "00ab", true, "00ab" },
        { "00AbFf", true, "00abff" },
        { "abc", false, "" },
        { "0g", false, "" },
        { "12 4", false, "" },
    };
    for (const Case& c : cases) {
        // The leading 01 shows that a refused text adds nothing: "12 4" starts with a valid pair,
        // yet the buffer still holds just 01.
        ByteBuffer buffer("\x01", 1, 0);
        EXPECT_EQ(buffer.appendFromHex(c.text), c.accepted) << (c.text ? c.text : "null");
        EXPECT_EQ(toHex(buffer.data(), buffer.length()), std::string("01") + c.bytes) << (c.text ? c.text : "null");
    }
    ByteBuffer out;
    const uint8_t bytes[] = { 0x00, 0xAB };
    EXPECT_TRUE(out.appendHex(bytes, 2));
    // A null source is written as zeros, so one byte adds "00".
    EXPECT_TRUE(out.appendHex(nullptr, 1));
    EXPECT_EQ(textOf(out), "00ab00");
}

TEST(ByteBuffer, ComparesAndHashes)
{
    struct Case {
        const char* mine;
        const char* other;
        int order;
    };
    static const Case cases[] = {
        { "ab", "abc", -1 },
        { "abd", "abc", 1 },
        { "abc", "abc", 0 },
        { "", "", 0 },
        { "b", "abc", 1 },
    };
    for (const Case& c : cases) {
        ByteBuffer mine(c.mine, uint32_t(std::strlen(c.mine)), 0);
        ByteBuffer other(c.other, uint32_t(std::strlen(c.other)), 0);
        EXPECT_EQ(mine.compare(&other), c.order) << c.mine << " vs " << c.other;
        EXPECT_EQ(mine.equals(&other), c.order == 0) << c.mine << " vs " << c.other;
    }
    ByteBuffer some("a", 1, 0);
    // The two null forms differ: null bytes sort before the buffer, while a null buffer pointer
    // gives -1.
    EXPECT_EQ(some.compare(nullptr, 3), 1);
    EXPECT_EQ(some.compare(nullptr), -1);
    EXPECT_FALSE(some.equals(nullptr));

    const uint8_t high = 0x80;
    // Bytes enter the hash as signed values: 0x80 is -128, which is 0xFFFFFF80 in 32 bits.
    EXPECT_EQ(hashBytes(&high, 1), 0xFFFFFF80u);
    EXPECT_EQ(hashBytes(nullptr, 4), 0u);
    const uint8_t two[] = { 1, 2 };
    // The running hash is multiplied by 65587 before the next byte is added: 1 * 65587 + 2.
    EXPECT_EQ(hashBytes(two, 2), 65587u + 2);
    ByteBuffer hashed(two, 2, 0);
    EXPECT_EQ(hashed.hash(), 65587u + 2);
}

TEST(ByteBuffer, OnesComplementChecksum)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t sum;
    };
    // Bytes pair up high byte first, and an odd last byte is added by its plain value: 0x0102 +
    // 0x03 = 0x0105, inverted 0xFEFA. Carries fold back in: 0xFFFF + 0x0001 becomes 1, inverted
    // 0xFFFE.
    static const Case cases[] = {
        { { 0x01, 0x02, 0x03 }, 0xFEFA },
        { {}, 0xFFFF },
        { { 0xFF, 0xFF }, 0x0000 },
        { { 0xFF, 0xFF, 0x00, 0x01 }, 0xFFFE },
        { { 0x80, 0x00, 0x80, 0x00 }, 0xFFFE },
    };
    for (const Case& c : cases)
        EXPECT_EQ(onesComplementChecksum(c.bytes.data(), uint32_t(c.bytes.size())), c.sum) << toHex(c.bytes);
}

TEST(BitArray, ResizeClearsCutBits)
{
    BitArray bits(16);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(bits.set(i, true));
    EXPECT_FALSE(bits.set(16, true));
    EXPECT_FALSE(bits.test(16));
    EXPECT_TRUE(bits.resize(12));
    EXPECT_EQ(bits.byteCount(), 2u);
    // Bits count from the low end of each byte, so cutting to 12 leaves bits 8 to 11 as 0x0F.
    // Clearing the rest keeps old bits from returning when the array grows again.
    EXPECT_EQ(bits.bytes()[1], 0x0F);
    EXPECT_TRUE(bits.resize(16));
    for (int i = 12; i < 16; ++i)
        EXPECT_FALSE(bits.test(i)) << i;
    EXPECT_TRUE(bits.test(11));
    EXPECT_TRUE(bits.resize(40));
    EXPECT_FALSE(bits.test(39));
    EXPECT_TRUE(bits.set(2, false));
    EXPECT_FALSE(bits.test(2));

    const uint8_t pattern[] = { 0x01, 0x80 };
    BitArray copied(pattern, 2);
    EXPECT_EQ(copied.bitCount(), 16u);
    EXPECT_TRUE(copied.test(0));
    // Bit 15 is the top bit of the second byte, 0x80.
    EXPECT_TRUE(copied.test(15));
    EXPECT_FALSE(copied.test(7));
    EXPECT_FALSE(copied.setBits(nullptr, 3));
    EXPECT_EQ(copied.bitCount(), 16u);
}

TEST(BitArray, SetRangeMatchesSettingEachBit)
{
    struct Case { uint64_t first; uint64_t last; bool inside; };
    // Both ends are inclusive, so 39 is the last valid bit of 40. The pairs cover one bit, a byte
    // boundary (7 to 8), whole bytes, and partial bytes around whole ones (5 to 29).
    static const Case cases[] = {
        { 0, 0, true }, { 3, 5, true }, { 7, 8, true }, { 0, 7, true }, { 8, 15, true },
        { 5, 29, true }, { 1, 38, true }, { 0, 39, true }, { 39, 39, true },
        { 0, 40, false }, { 40, 40, false }, { 6, 5, false },
    };
    for (const Case& c : cases) {
        BitArray ranged(40);
        BitArray single(40);
        // Bit 2 is set beforehand in both arrays, to show that a range leaves its neighbours
        // alone.
        ranged.set(2, true);
        single.set(2, true);
        EXPECT_EQ(ranged.setRange(c.first, c.last), c.inside) << c.first << ".." << c.last;
        // For a refused range the reference array stays untouched, so the comparison also proves
        // that a refusal changes no bits.
        for (uint64_t bit = c.first; c.inside && bit <= c.last; ++bit)
            single.set(bit, true);
        EXPECT_EQ(std::memcmp(ranged.bytes(), single.bytes(), 5), 0) << c.first << ".." << c.last;
    }
}

} // namespace
} // namespace peer
