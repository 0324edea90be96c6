/*
 * Pins down the byte layout, growth and failure behaviour of BigEndianBuffer. Written bytes are
 * compared with literal expected bytes, and a separate round trip reads back a mixed sequence in
 * the order it was written. The last test feeds short or malformed input and checks the value
 * returned, the overrun flag and the exact position, since reading code can depend on all three.
 */
#include "net/connections/BigEndianBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace netconn {
namespace {

// Takes the bytes up to the write position, not the capacity, so spare room never enters a
// comparison.
std::vector<uint8_t> written(const BigEndianBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.position());
}

TEST(BigEndianBuffer, GrowsByDoublingThenBy64KSteps)
{
    BigEndianBuffer buffer;
    ASSERT_TRUE(buffer.writeU8(1));
    EXPECT_EQ(buffer.capacity(), 256);
    // One byte is already held, so 301 are needed: more than 256, and one doubling to 512 is
    // enough. Index 300 is then the last byte written, and index 0 shows that growth kept the old
    // content.
    std::vector<uint8_t> bytes(300, 7);
    ASSERT_TRUE(buffer.writeBytes(bytes.data(), int32_t(bytes.size())));
    EXPECT_EQ(buffer.capacity(), 512);
    EXPECT_EQ(buffer.data()[0], 1);
    EXPECT_EQ(buffer.data()[300], 7);

    BigEndianBuffer large;
    std::vector<uint8_t> block(131072, 1);
    ASSERT_TRUE(large.writeBytes(block.data(), int32_t(block.size())));
    EXPECT_EQ(large.capacity(), 131072 + 1024) << "one write past the doubled size asks for what it needs";
    // Byte by byte the capacity doubles from 256 up to 131072, then steps by 64 KB.
    BigEndianBuffer stepped;
    while (stepped.position() < 131072)
        ASSERT_TRUE(stepped.writeU8(1));
    // The buffer is exactly full here, so the next byte forces growth: 131072 + 65536 = 196608,
    // where doubling would have given 262144.
    EXPECT_EQ(stepped.capacity(), 131072);
    ASSERT_TRUE(stepped.writeU8(0));
    EXPECT_EQ(stepped.capacity(), 196608);
}

TEST(BigEndianBuffer, WritesNetworkOrder)
{
    struct Case {
        const char* name;
        void (*write)(BigEndianBuffer&);
        std::vector<uint8_t> expected;
    };
    // The "other string kind" case expects no bytes at all, not even a length, for a kind that is
    // neither short nor long.
    const Case cases[] = {
        { "u16", [](BigEndianBuffer& b) { b.writeU16(0x1234); }, { 0x12, 0x34 } },
        { "u32", [](BigEndianBuffer& b) { b.writeU32(0x12345678); }, { 0x12, 0x34, 0x56, 0x78 } },
        { "double 1.0", [](BigEndianBuffer& b) { b.writeDouble(1.0); }, { 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 } },
        { "short string", [](BigEndianBuffer& b) { b.writeString("abc", BigEndianBuffer::kShortString); },
            { 0, 3, 'a', 'b', 'c' } },
        { "long string", [](BigEndianBuffer& b) { b.writeString("abc", BigEndianBuffer::kLongString); },
            { 0, 0, 0, 3, 'a', 'b', 'c' } },
        { "other string kind", [](BigEndianBuffer& b) { b.writeString("abc", 5); }, {} },
        { "short tag",
            [](BigEndianBuffer& b) {
                // The two header bytes hold the tag above a six-bit length: 5 * 64 + 10 = 330,
                // which is 0x014A. The length is known only at endTag, after the body was written.
                b.beginTag(5, BigEndianBuffer::TagForm::Short);
                uint8_t ten[10] = {};
                b.writeBytes(ten, 10);
                b.endTag();
            },
            { 0x01, 0x4A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "long tag",
            [](BigEndianBuffer& b) {
                // In the long form the six length bits are all set, 5 * 64 + 63 = 0x017F, and the
                // real length follows in four bytes, even for a body of one byte.
                b.beginTag(5, BigEndianBuffer::TagForm::Long);
                b.writeU8(9);
                b.endTag();
            },
            { 0x01, 0x7F, 0, 0, 0, 1, 9 } },
    };
    for (const Case& c : cases) {
        BigEndianBuffer buffer;
        c.write(buffer);
        EXPECT_EQ(written(buffer), c.expected) << c.name;
    }
}

TEST(BigEndianBuffer, ReadsBackWhatItWrote)
{
    BigEndianBuffer out;
    out.writeU8(0xAB);
    out.writeU16(0xBEEF);
    out.writeU32(0xDEADBEEF);
    out.writeDouble(-2.5);
    out.writeString("hello", BigEndianBuffer::kShortString);
    out.writeString("", BigEndianBuffer::kLongString);
    // Tag 700 makes the header word 700 * 64 + 63 = 0xAF3F, with its top bit set, so this also
    // catches a reader that treats the word as signed.
    out.beginTag(700, BigEndianBuffer::TagForm::Long);
    out.writeU32(1);
    out.endTag();

    // The reader's length is the written position, so any read past the last written byte would
    // set the overrun flag checked at the end.
    BigEndianBuffer in(out.data(), out.position());
    EXPECT_EQ(in.readU8(), 0xAB);
    EXPECT_EQ(in.readU16(), 0xBEEF);
    EXPECT_EQ(in.readU32(), 0xDEADBEEFu);
    EXPECT_EQ(in.readDouble(), -2.5);
    EXPECT_STREQ(in.readString(BigEndianBuffer::kShortString).get(), "hello");
    EXPECT_STREQ(in.readString(BigEndianBuffer::kLongString).get(), "");
    int32_t length = 0;
    EXPECT_EQ(in.readTagHeader(length), 700);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(in.readU32(), 1u);
    EXPECT_FALSE(in.overrun());
}

TEST(BigEndianBuffer, OverrunIsStickyAndAdvances)
{
    const uint8_t three[] = { 1, 2, 3 };
    BigEndianBuffer in(three, 3);
    EXPECT_EQ(in.readU32(), 0u);
    EXPECT_TRUE(in.overrun());
    // The position moves by the full four bytes although only three exist, so it can stand past
    // the end of the data.
    EXPECT_EQ(in.position(), 4);
    int32_t length = 0;
    EXPECT_EQ(in.readTagHeader(length), -1);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int kind;
        int32_t positionAfter;
    };
    // A length past the end still advances the position: 2 + 9 = 11. A negative length moves it
    // only over its own four bytes, and a cut header counts as its full two.
    const Case cases[] = {
        { "length past the end", { 0, 9, 'a' }, BigEndianBuffer::kShortString, 11 },
        { "negative long length", { 0xFF, 0xFF, 0xFF, 0xFE, 'a' }, BigEndianBuffer::kLongString, 4 },
        { "length header cut", { 0 }, BigEndianBuffer::kShortString, 2 },
    };
    for (const Case& c : cases) {
        BigEndianBuffer reader(c.bytes.data(), int32_t(c.bytes.size()));
        auto text = reader.readString(c.kind);
        // A failed read must still give an empty string rather than null, so callers can use the
        // result before they look at the overrun flag.
        ASSERT_TRUE(text) << c.name;
        EXPECT_STREQ(text.get(), "") << c.name;
        EXPECT_TRUE(reader.overrun()) << c.name;
        EXPECT_EQ(reader.position(), c.positionAfter) << c.name;
    }
}

} // namespace
} // namespace netconn
