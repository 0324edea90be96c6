/*
 * Checks the variable-length number coding, seven bits to a byte with the high bit set on all
 * bytes but the last, and the length-prefixed options built on it. Encoding, plain decoding,
 * counted lengths, appending and option reading are tried in turn, mostly from tables of hex
 * texts. The decoders return how many bytes they used, with 0 for refused input, so the tables
 * check sizes as well as values.
 */
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/Vlu.h"

#include "PeerTestSupport.h"

#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::fromHex;
using testing::toHex;

TEST(Vlu, EncodesAndDecodesBackAgain)
{
    struct Case {
        uint64_t value;
        const char* bytes;
    };
    // 300 is 2 * 128 + 44, hence 82 2c. The values on either side of 127 and 16383 show where
    // another byte becomes necessary; the largest 64-bit value takes ten.
    static const Case cases[] = {
        { 0, "00" },
        { 127, "7f" },
        { 128, "8100" },
        { 300, "822c" },
        { 16383, "ff7f" },
        { 16384, "818000" },
        { 0xFFFFFFFFu, "8fffffff7f" },
        { UINT64_MAX, "81ffffffffffffffff7f" },
    };
    for (const Case& c : cases) {
        uint8_t out[kVluMaxSize];
        size_t size = vluEncode(c.value, out);
        // Without an output the encoder only measures, and must give the same size as when it
        // writes.
        EXPECT_EQ(vluEncode(c.value, nullptr), size);
        EXPECT_EQ(toHex(out, size), c.bytes) << c.value;
        uint64_t back = 0;
        EXPECT_EQ(vluDecode(out, &back, out + size), size) << c.value;
        EXPECT_EQ(back, c.value);
        // Only the last byte lacks the high bit, so dropping it leaves a number with no end, or no
        // bytes at all for the short values.
        EXPECT_EQ(vluDecode(out, &back, out + size - 1), 0u) << "cut short: " << c.value;
    }
}

TEST(Vlu, DecodeRefusesAndSaturates)
{
    struct Case {
        const char* bytes;
        size_t readable;
        size_t size;
        uint64_t value;
    };
    // Too large a number saturates but still uses up its bytes: 82 and eight 80s before the final
    // 00 make 2 * 2^63, one more than fits, while the same with 81 is exactly 2^63.
    static const Case cases[] = {
        { "8080", 2, 0, 0 },
        { "8100", 2, 2, 128 },
        { "810005", 3, 2, 128 },
        { "", 0, 0, 0 },
        { "ffffffffffffffffffff7f", 11, 11, UINT64_MAX },
        { "82808080808080808000", 10, 10, UINT64_MAX },
        { "81808080808080808000", 10, 10, 1ull << 63 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = fromHex(c.bytes);
        // This zero lies past the readable end and would finish an unfinished number, so a decoder
        // that overran its limit would return a size instead of 0.
        bytes.push_back(0);
        uint64_t value = 42;
        EXPECT_EQ(vluDecode(bytes.data(), &value, bytes.data() + c.readable), c.size) << c.bytes;
        // A refusal must leave the caller's value as it was, here 42.
        EXPECT_EQ(value, c.size ? c.value : 42) << c.bytes;
    }
    EXPECT_EQ(vluDecode(nullptr, nullptr, nullptr), 0u);
    // A null end means no limit, and the value may be left out when only the size is wanted.
    const uint8_t unbounded[] = { 0x81, 0x01 };
    EXPECT_EQ(vluDecode(unbounded, nullptr, nullptr), 2u);
}

TEST(Vlu, CountedLengths)
{
    struct Case {
        const char* bytes;
        size_t size;
        uint32_t length;
    };
    // The size covers the length prefix alone, and the counted bytes must all be there: 03 with
    // two bytes behind it is refused, 02 is accepted.
    static const Case cases[] = {
        { "036162", 0, 0 },
        { "026162", 1, 2 },
        { "00", 1, 0 },
        { "8100", 0, 0 },
        // A length of 2^32 + 1 must not wrap around to 1.
        { "9080808001ff", 0, 0 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = fromHex(c.bytes);
        uint32_t length = 7;
        EXPECT_EQ(vluDecodeCounted(bytes.data(), &length, bytes.data() + bytes.size()), c.size) << c.bytes;
        if (c.size)
            EXPECT_EQ(length, c.length) << c.bytes;
    }
    const uint8_t bytes[] = { 0x00 };
    // Unlike the plain decoder, this one refuses a null end, since it could not check the count;
    // an end before the start is refused too.
    EXPECT_EQ(vluDecodeCounted(bytes, nullptr, nullptr), 0u);
    EXPECT_EQ(vluDecodeCounted(bytes + 1, nullptr, bytes), 0u);
}

TEST(Vlu, AppendsNumbersAndOptions)
{
    ByteBuffer buffer;
    EXPECT_TRUE(appendVlu(&buffer, 300));
    EXPECT_TRUE(appendOption(0x0A, "xyz", 3, &buffer));
    EXPECT_TRUE(appendOption(200, nullptr, 0, &buffer));
    // An option's length counts its type and value: type 10 with three bytes gives 04, and type
    // 200, itself two bytes long, gives 02 with no value.
    EXPECT_EQ(toHex(buffer.data(), buffer.length()), "822c" "040a78797a" "028148");
    EXPECT_FALSE(appendVlu(nullptr, 1));
    EXPECT_FALSE(appendOption(1, "a", 1, nullptr));

    ByteBuffer bounded;
    ASSERT_TRUE(bounded.attach(nullptr, 4, ByteBuffer::Bounded));
    ASSERT_TRUE(bounded.setLength(1));
    // The option needs six bytes, for length, type and four of value, so it cannot fit. The length
    // must fall back to 1, with no half-written option left.
    EXPECT_FALSE(appendOption(1, "abcd", 4, &bounded));
    EXPECT_EQ(bounded.length(), 1u) << "a failed option leaves nothing behind";
}

TEST(Vlu, ReadsOneOptionOfAList)
{
    struct Case {
        const char* bytes;
        size_t size; // 0: refused
        uint32_t length;
        bool hasType;
        uint64_t type;
        const char* value;
    };
    // The size is the prefix plus the length, so bytes after the option stay unread. An option of
    // length 0 is valid and has no type. Where the type itself does not end within the option, as
    // in 01 80, the content is handed over as an untyped value rather than refused.
    static const Case cases[] = {
        { "040a78797a", 5, 4, true, 10, "78797a" },
        { "040a78797aff", 5, 4, true, 10, "78797a" },
        { "028148", 3, 2, true, 200, "" },
        { "00ff", 1, 0, false, 0, "" },
        { "0180", 2, 1, false, 0, "80" },
        { "040a7879", 0, 0, false, 0, "" },
        { "80", 0, 0, false, 0, "" },
        { "", 0, 0, false, 0, "" },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = fromHex(c.bytes);
        OptionView option {};
        size_t size = readOption(bytes.data(), bytes.data() + bytes.size(), &option);
        EXPECT_EQ(size, c.size) << c.bytes;
        if (!size)
            continue;
        EXPECT_EQ(option.length, c.length) << c.bytes;
        EXPECT_EQ(option.hasType, c.hasType) << c.bytes;
        EXPECT_EQ(option.type, c.type) << c.bytes;
        EXPECT_EQ(toHex(option.value, option.valueLength), c.value) << c.bytes;
    }
}

} // namespace
} // namespace peer
