#include "codecs/image/jxr/JxrStream.h"

#include <gtest/gtest.h>

#include <vector>

using glimt::jxr::JxrStream;

namespace {

std::vector<uint8_t> bytesOf(const JxrStream& stream)
{
    return std::vector<uint8_t>(stream.data(), stream.data() + stream.size());
}

} // namespace

TEST(JxrStream, BitWriterPacksMostSignificantFirstAndStoresLazily)
{
    JxrStream a;
    a.putBits(5, 3);
    a.flushBits();
    EXPECT_EQ(bytesOf(a), (std::vector<uint8_t> { 0xA0 }));

    JxrStream b;
    b.putByte(0xAB);
    EXPECT_EQ(b.size(), 0);
    b.flushBits();
    EXPECT_EQ(bytesOf(b), (std::vector<uint8_t> { 0xAB }));

    JxrStream c;
    c.putBit(1);
    c.putByte(0xFF);
    c.flushBits();
    EXPECT_EQ(bytesOf(c), (std::vector<uint8_t> { 0xFF, 0x80 }));
}

// Fields of any width written at once, and streams appended on and off byte boundaries, give
// the bytes of the same bits written one at a time.
TEST(JxrStream, WideFieldsAndAppendedStreamsEqualSingleBits)
{
    uint32_t state = 99;
    auto next = [&]() {
        state = state * 1103515245u + 12345u;
        return state;
    };
    for (int round = 0; round < 200; ++round) {
        JxrStream fields, bits, appended, byByte;
        JxrStream source;
        int sourceBits = int(next() % 300);
        for (int i = 0; i < sourceBits; ++i)
            source.putBit(next() >> 31);
        source.flushBits();
        // A prefix of some bits, so that the append starts on or off a byte boundary.
        int prefix = int(next() % 4 == 0 ? 8 * (next() % 3) : next() % 20);
        for (int i = 0; i < prefix; ++i) {
            uint32_t bit = next() >> 31;
            appended.putBit(bit);
            byByte.putBit(bit);
        }
        appended.appendStream(source);
        for (int32_t i = 0; i < source.size(); ++i)
            for (int k = 7; k >= 0; --k)
                byByte.putBit((source.data()[i] >> k) & 1);
        appended.flushBits();
        byByte.flushBits();
        ASSERT_EQ(bytesOf(appended), bytesOf(byByte)) << "round " << round << ", prefix " << prefix;
        ASSERT_EQ(appended.byteCount(), byByte.byteCount()) << "round " << round;

        for (int field = 0; field < 40; ++field) {
            int width = int(next() % 33);
            uint32_t value = next();
            fields.putBits(value, width);
            for (int k = width - 1; k >= 0; --k)
                bits.putBit((value >> k) & 1);
        }
        fields.flushBits();
        bits.flushBits();
        ASSERT_EQ(bytesOf(fields), bytesOf(bits)) << "round " << round;
        ASSERT_EQ(fields.byteCount(), bits.byteCount()) << "round " << round;
    }
}

TEST(JxrStream, VLWEscForms)
{
    struct Case { uint64_t value; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        { 0, { 0xFE } },
        { 0xFAFF, { 0xFA, 0xFF } },
        { 0xFB00, { 0xFB, 0x00, 0x00, 0xFB, 0x00 } },
        { 0x100000002ull, { 0xFC, 0, 0, 0, 1, 0, 0, 0, 2 } },
    };
    for (const Case& c : cases) {
        JxrStream writer;
        writer.putVLWEsc(c.value);
        writer.flushBits();
        EXPECT_EQ(bytesOf(writer), c.bytes) << c.value;
        JxrStream reader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(reader.getVLWEsc(), c.value) << c.value;
    }
}

TEST(JxrStream, SeekGrowsOwnedAndClampsBorrowed)
{
    JxrStream owned;
    const uint8_t ten[10] = {};
    owned.write(ten, 10);
    EXPECT_EQ(owned.seek(10, 0), 10);
    EXPECT_EQ(owned.size(), 11);
    EXPECT_EQ(owned.data()[10], 0);
    // A buffer that cannot grow that far reports it instead of a position.
    EXPECT_EQ(owned.seek(0x7FFFFFFE, 0), -6);
    EXPECT_EQ(owned.size(), 11);

    JxrStream borrowed(ten, 10);
    EXPECT_EQ(borrowed.seek(12, 0), 9);
    EXPECT_EQ(borrowed.write(ten, 1), 0);
}

TEST(JxrStream, ReaderRewindsWholeBytesAndReadsPastEndAsOnes)
{
    const uint8_t bytes[4] = { 0x12, 0x34, 0x56, 0x78 };
    JxrStream reader(bytes, 4);
    EXPECT_EQ(reader.getBits(4), 0x1u);
    EXPECT_EQ(reader.peekBits(20), 0x23456u); // holds 3 bytes, 20 bits unread
    reader.rewindReader();
    EXPECT_EQ(reader.position(), 1);
    EXPECT_EQ(reader.getBits(8), 0x34u);
    reader.alignReader();
    EXPECT_EQ(reader.getBits(16), 0x5678u);
    EXPECT_EQ(reader.getBits(12), 0xFFFu);
    EXPECT_TRUE(reader.readPastEnd());
}

// Fields of every width, peeks with skips and rewinds, read across the loads of several bytes
// at a time and up to the end, equal the bits one by one.
TEST(JxrStream, MixedReadsEqualBitByBit)
{
    std::vector<uint8_t> bytes(61);
    uint32_t state = 3;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    auto bitAt = [&](size_t bit) -> uint32_t { return bit / 8 < bytes.size() ? (bytes[bit / 8] >> (7 - bit % 8)) & 1 : 1; };
    for (int seed = 1; seed <= 200; ++seed) {
        JxrStream reader(bytes.data(), bytes.size());
        size_t at = 0;
        state = uint32_t(seed);
        while (at < bytes.size() * 8 + 16) {
            state = state * 1103515245u + 12345u;
            int n = int((state >> 8) % 33);
            int kind = int((state >> 20) % 8);
            uint32_t expected = 0;
            for (int i = 0; i < n; ++i)
                expected = (expected << 1) | bitAt(at + size_t(i));
            if (kind == 0 && n > 0) {
                ASSERT_EQ(reader.peekBits(n), expected) << seed << " at " << at;
                reader.skipBits(n / 2);
                at += size_t(n / 2);
            } else if (kind == 1 && at + 40 <= bytes.size() * 8) {
                // Back to the first whole byte not yet read (before any read reached past the
                // end, whose 0xFF bytes a rewind cannot tell from the data's).
                reader.rewindReader();
                at = (at + 7) / 8 * 8;
                ASSERT_EQ(size_t(reader.position()), at / 8) << seed;
            } else {
                ASSERT_EQ(reader.getBits(n), expected) << seed << " at " << at << " width " << n;
                at += size_t(n);
            }
        }
    }
}

TEST(JxrStream, QPIndexWidths)
{
    struct Case { int sets; std::vector<uint8_t> bytes; uint32_t index; int32_t error; };
    const Case cases[] = {
        { 2, { 0x00 }, 0, 0 },
        { 2, { 0xC0 }, 2, 0 },     // 1, then 1 bit: 1 -> index 2
        { 5, { 0xE0 }, 4, 0 },     // 1, 11 -> 4
        { 9, { 0xA0 }, 3, 0 },     // 1, 010 -> 3
        { 16, { 0xF8 }, 16, 0 },   // 1, 1111 -> 16
        { 1, { 0x80 }, 0, -5 },
        { 17, { 0x00 }, 0, -5 },
    };
    for (const Case& c : cases) {
        JxrStream reader(c.bytes.data(), c.bytes.size());
        int32_t error = 0;
        EXPECT_EQ(reader.getQPIndex(c.sets, error), c.index) << c.sets;
        EXPECT_EQ(error, c.error) << c.sets;
    }
}
