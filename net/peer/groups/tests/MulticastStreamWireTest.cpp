// The wire forms of multicast streams over a group: fragments, the partners' control messages,
// the stream descriptor and the cutting of a published message into fragments.

#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/BitArray.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/Vlu.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace peer {
namespace {

std::vector<uint8_t> bytesOf(const ByteBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.length());
}

std::vector<uint64_t> valuesOf(const RangeSet& set)
{
    std::vector<uint64_t> values;
    set.forEachValue([](uint64_t value, void* data) {
        static_cast<std::vector<uint64_t>*>(data)->push_back(value);
        return true;
    }, &values);
    return values;
}

TEST(MulticastStreamWire, FragmentsCarryTheirCountOnlyWhenMoreFollow)
{
    struct Case {
        uint8_t flags;
        uint64_t sequence;
        uint64_t toFollow;
        std::vector<uint8_t> bytes;
    };
    const uint8_t data[] = { 0xd0, 0xd1 };
    // The writer sets or clears 0x10 from toFollow alone, whatever the flags passed in: 0x20 with
    // two to follow becomes 0x30, and 0x30 with none becomes 0x20. Numbers take seven bits a byte,
    // highest first, with 0x80 on all but the last byte: 300 is 2 * 128 + 44, so 0x82 0x2c.
    const Case cases[] = {
        // The first of three pieces: begins a message, two follow.
        { 0x20, 1, 2, { 0x30, 0x01, 0x02, 0xd0, 0xd1 } },
        // The last piece: 0x10 is cleared, no count.
        { 0x30, 300, 0, { 0x20, 0x82, 0x2c, 0xd0, 0xd1 } },
        // End of stream, alone.
        { 0x21, 5, 0, { 0x21, 0x05, 0xd0, 0xd1 } },
    };
    for (const Case& c : cases) {
        ByteBuffer written;
        ASSERT_TRUE(appendMulticastFragment(c.flags, c.sequence, c.toFollow, data, sizeof data, &written));
        EXPECT_EQ(bytesOf(written), c.bytes) << c.sequence;
        MulticastFragmentView read;
        // Reading starts from the table's bytes and not from the written buffer, so a mistake
        // shared by writer and reader cannot cancel out.
        ASSERT_TRUE(readMulticastFragment(c.bytes.data(), uint32_t(c.bytes.size()), &read));
        EXPECT_EQ(read.sequence, c.sequence);
        EXPECT_EQ(read.toFollow, c.toFollow);
        EXPECT_EQ(read.length, 2u);
        EXPECT_EQ(read.data[1], 0xd1);
    }
    // Headers that do not read: no sequence number, a count promised and missing.
    const std::vector<std::vector<uint8_t>> malformed = { { 0x20 }, { 0x20, 0x81 }, { 0x30, 0x01 }, { 0x30, 0x01, 0x80 } };
    // 0x81 and 0x80 each announce another byte that is not there. In { 0x30, 0x01 } the sequence
    // number 1 reads, but 0x10 calls for a count and the bytes end.
    for (const std::vector<uint8_t>& bytes : malformed) {
        MulticastFragmentView read;
        EXPECT_FALSE(readMulticastFragment(bytes.data(), uint32_t(bytes.size()), &read)) << bytes.size();
    }
}

TEST(MulticastStreamWire, AvailabilityNamesWhatIsHeldAboveThePartnersWindow)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint64_t, uint64_t>> held;
        uint64_t windowStart;
        std::vector<uint8_t> bytes;
    };
    // The window start itself counts as past: 3 held with a window start of 3 sends the bare type
    // byte. With 1 to 4 held and a start of 2, the top is 4 and the single bit for 3 makes the
    // bitmap 0x01. A top with nothing sent below it has no bitmap at all.
    const Case cases[] = {
        // Top 8, then three bits for 7, 6 and 5: 7 and 5 held.
        { "held {5, 7, 8}", { { 5, 5 }, { 7, 8 } }, 0, { 0x22, 0x08, 0x05 } },
        { "the top alone", { { 9, 9 } }, 0, { 0x22, 0x09 } },
        { "nothing above the window start", { { 3, 3 } }, 3, { 0x22 } },
        { "nothing held", {}, 0, { 0x22 } },
        { "below the window start left out", { { 1, 4 } }, 2, { 0x22, 0x04, 0x01 } },
    };
    for (const Case& c : cases) {
        RefPtr<RangeSet> held = makeRef<RangeSet>();
        for (auto [first, last] : c.held)
            held->add(first, last);
        ByteBuffer written;
        ASSERT_TRUE(appendAvailability(*held, c.windowStart, &written)) << c.what;
        EXPECT_EQ(bytesOf(written), c.bytes) << c.what;
        // Read back: what was held above the window start.
        RefPtr<RangeSet> read = makeRef<RangeSet>();
        ASSERT_TRUE(readAvailability(written.data() + 1, written.length() - 1, read.get())) << c.what;
        // Trimmed only after writing, since the writer has to make this cut itself. The upper end
        // is included: a start of 2 leaves 3 and 4 of 1 to 4.
        held->remove(0, c.windowStart);
        EXPECT_EQ(valuesOf(*read), valuesOf(*held)) << c.what;
    }

    // Numbers more than 8192 below the top are not sent.
    RefPtr<RangeSet> many = makeRef<RangeSet>();
    many->add(1, 10000);
    ByteBuffer written;
    ASSERT_TRUE(appendAvailability(*many, 0, &written));
    // One type byte, two for the top (10000 is 78 * 128 + 16, so 0xce 0x10) and 8192 bits of
    // bitmap in 1024 bytes.
    ASSERT_EQ(written.length(), 1u + 2u + 1024u);
    EXPECT_EQ(written.data()[1], 0xce);
    EXPECT_EQ(written.data()[2], 0x10);
    RefPtr<RangeSet> read = makeRef<RangeSet>();
    ASSERT_TRUE(readAvailability(written.data() + 1, written.length() - 1, read.get()));
    // The last bit, 8191, stands for 10000 - 1 - 8191 = 1808. The count is one more than the bits,
    // because the top is given by its own number.
    EXPECT_EQ(read->lowest(), 10000u - 8192u);
    EXPECT_EQ(read->valueCount(), 8193u);
}

TEST(MulticastStreamWire, AvailabilityOfLongRunsAndGapsMatchesItsBitsOneByOne)
{
    // Runs and gaps of many lengths, across and along byte edges, written and read against a
    // bitmap made here one number at a time: bit i (byte i / 8, mask 1 << i % 8) is top - 1 - i.
    std::mt19937 random(34);
    for (int round = 0; round < 40; ++round) {
        RefPtr<RangeSet> held = makeRef<RangeSet>();
        uint64_t number = 1 + random() % 20;
        while (number < 9000) {
            uint64_t run = 1 + random() % (round % 2 ? 40 : 300);
            held->add(number, number + run - 1);
            // At least one number is skipped, so that two runs never touch and merge: gaps are 1
            // to 9 numbers long, or 1 to 70 in every third round.
            number += run + 1 + random() % (round % 3 ? 9 : 70);
        }
        // The set is cut to what the writer can send before the expectation is built: a top of
        // 9100 removes up to 907, so that nothing below 908 = 9100 - 8192 is left.
        uint64_t top = held->highest();
        // Numbers more than 8192 below the top are left out.
        if (top > 8193)
            held->remove(0, top - 8193);
        uint64_t lowest = held->lowest();
        std::vector<uint8_t> expected = { 0x22 };
        ByteBuffer topBytes;
        ASSERT_TRUE(appendVlu(&topBytes, top));
        expected.insert(expected.end(), topBytes.data(), topBytes.data() + topBytes.length());
        size_t bitmapStart = expected.size();
        // One bit for each number from lowest to top - 1, rounded up to whole bytes; the top
        // itself has no bit.
        expected.resize(bitmapStart + (top - lowest + 7) / 8, 0);
        for (uint64_t value = lowest; value < top; ++value) {
            if (held->contains(value))
                expected[bitmapStart + (top - 1 - value) / 8] |= uint8_t(1u << ((top - 1 - value) % 8));
        }
        ByteBuffer written;
        ASSERT_TRUE(appendAvailability(*held, 0, &written)) << round;
        EXPECT_EQ(bytesOf(written), expected) << round;
        RefPtr<RangeSet> read = makeRef<RangeSet>();
        ASSERT_TRUE(readAvailability(written.data() + 1, written.length() - 1, read.get())) << round;
        EXPECT_EQ(valuesOf(*read), valuesOf(*held)) << round;
        // Read into an array of ranges: the same ranges, the top joined to a run just below it.
        std::vector<std::pair<uint64_t, uint64_t>> ranges { { 1, 2 } };
        // The array starts with a stale pair { 1, 2 } that no expected set contains, so the
        // comparison holds only if the reader replaces what was there instead of adding to it.
        ASSERT_TRUE(readAvailability(written.data() + 1, written.length() - 1, &ranges)) << round;
        std::vector<std::pair<uint64_t, uint64_t>> expectedRanges;
        held->copyRangesTo(&expectedRanges);
        EXPECT_EQ(ranges, expectedRanges) << round;
    }
}

TEST(MulticastStreamWire, AvailabilityReadsOnlyNumbersBelowItsTopAndWithinTheWindow)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        std::vector<uint64_t> numbers;
        bool reads;
    };
    // These bodies start after the type byte. For a top of 3, bits 0 and 1 name 2 and 1, while bit
    // 2 would name 0 and the rest would go below it.
    const Case cases[] = {
        { "no top: forget", {}, {}, true },
        { "top 0: forget", { 0x00, 0xff }, {}, true },
        // Bits at top - 1 and beyond are ignored, so 0 is never named.
        { "top 3 with every bit set", { 0x03, 0xff }, { 1, 2, 3 }, true },
        { "a top that does not read", { 0x80 }, {}, false },
    };
    for (const Case& c : cases) {
        RefPtr<RangeSet> read = makeRef<RangeSet>();
        // An old number in the set shows that a successful read replaces the contents, so "forget"
        // has to leave it empty. After a failed read the contents are not checked.
        read->addValue(77);
        EXPECT_EQ(readAvailability(c.body.data(), uint32_t(c.body.size()), read.get()), c.reads) << c.what;
        if (c.reads)
            EXPECT_EQ(valuesOf(*read), c.numbers) << c.what;
    }
    // A bitmap longer than the window names nothing more than 32768 below its top.
    std::vector<uint8_t> body = { 0x83, 0x80, 0x80, 0x00 };
    // 8192 bytes hold 65536 bits, twice what the reader accepts. The top is 3 << 21 = 6291456, so
    // the lowest number taken is 6258688.
    body.resize(body.size() + 8192, 0xff);
    RefPtr<RangeSet> read = makeRef<RangeSet>();
    ASSERT_TRUE(readAvailability(body.data(), uint32_t(body.size()), read.get()));
    EXPECT_EQ(read->highest(), 3u << 21);
    EXPECT_EQ(read->lowest(), (3u << 21) - 32768u);
}

TEST(MulticastStreamWire, ControlMessagesOfOneNumberAndThePushMask)
{
    ByteBuffer written;
    ASSERT_TRUE(appendControlNumber(WindowStartMessage, 300, &written));
    ASSERT_TRUE(appendControlNumber(FetchRequestMessage, 5, &written));
    RefPtr<BitArray> mask = makeRef<BitArray>(8);
    mask->set(1, true);
    mask->set(7, true);
    ASSERT_TRUE(appendPushMask(*mask, &written));
    // The messages lie end to end with nothing between them: 0x2a with 300, 0x2b with 5, then 0x23
    // with the mask, where bits 1 and 7 give 0x02 | 0x80 = 0x82.
    EXPECT_EQ(bytesOf(written), (std::vector<uint8_t> { 0x2a, 0x82, 0x2c, 0x2b, 0x05, 0x23, 0x82 }));
    uint64_t number = 0;
    EXPECT_TRUE(readControlNumber(written.data() + 1, 2, &number));
    EXPECT_EQ(number, 300u);
    // Cut to one byte, the number is just 0x82, which announces a second byte outside the length.
    EXPECT_FALSE(readControlNumber(written.data() + 1, 1, &number));
}

TEST(MulticastStreamWire, DescriptorsAreWrittenInOrderAndReadWithTheirLimits)
{
    MulticastStreamDescriptor settings;
    settings.hasStreamId = true;
    settings.streamId = { 0xaa, 0xbb, 0xcc };
    settings.pushNeighborLimit = 4;
    ByteBuffer written;
    const uint8_t name[] = { 'c', 'a', 'm' };
    ASSERT_TRUE(appendDescriptorStart(name, sizeof name, &written));
    ASSERT_TRUE(appendDescriptorSettings(settings, &written));
    // 0x21; metadata "cam"; stream ID; push to neighbours; window 8000, idle 120000,
    // availability every 100, fetch every 2500 (VLU numbers).
    const std::vector<uint8_t> expected = { 0x21, 0x04, 0x00, 0x63, 0x61, 0x6d, 0x04, 0x01, 0xaa, 0xbb, 0xcc, 0x01, 0x02,
        0x03, 0x03, 0xbe, 0x40, 0x04, 0x04, 0x87, 0xa9, 0x40, 0x02, 0x05, 0x64, 0x03, 0x07, 0x93, 0x44 };
    // Each option is a length, a type and a value, and the length counts the type byte: 0x04 0x00
    // opens the three bytes of "cam". The idle time in 0x87 0xa9 0x40 is 7 * 16384 + 41 * 128 + 64
    // = 120000.
    EXPECT_EQ(bytesOf(written), expected);
    MulticastStreamDescriptor read;
    ASSERT_TRUE(parseMulticastStreamDescriptor(expected.data(), uint32_t(expected.size()), &read));
    EXPECT_TRUE(read.hasMetadata);
    EXPECT_EQ(read.metadata, std::vector<uint8_t>(name, name + 3));
    EXPECT_TRUE(read.hasStreamId);
    EXPECT_EQ(read.streamId, settings.streamId);
    // The push option is just 0x01 0x02, with no value, so this 4 is not a number carried in the
    // message.
    EXPECT_EQ(read.pushNeighborLimit, 4u);
    EXPECT_FALSE(read.availabilityToAll);
    EXPECT_EQ(read.windowDuration, 8000u);
    EXPECT_EQ(read.idleTimeout, 120000u);
    EXPECT_EQ(read.fetchPeriod, 2500u);
    // Without a stream ID the settings are not written.
    ByteBuffer none;
    EXPECT_FALSE(appendDescriptorSettings(MulticastStreamDescriptor {}, &none));
    EXPECT_EQ(none.length(), 0u);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool parses;
        bool hasStreamId;
        uint64_t window;
        uint64_t idle;
    };
    // A window or idle time out of range is clamped and still parses, while a broken structure
    // fails the whole descriptor. An option left out gives the default, 8000 or 120000. The bytes
    // after the zero length would set a window of 10, but they are not read. The zeros in the
    // failing rows are never compared.
    const Case cases[] = {
        { "window 10 reads as 40", { 0x21, 0x02, 0x01, 0x07, 0x02, 0x03, 0x0a }, true, true, 40, 120000 },
        { "idle 600000 reads as 450000", { 0x21, 0x04, 0x04, 0xa4, 0xcf, 0x40 }, true, false, 8000, 450000 },
        { "no stream ID", { 0x21, 0x02, 0x00, 0x41 }, true, false, 8000, 120000 },
        { "a zero length ends the options", { 0x21, 0x00, 0x02, 0x03, 0x0a }, true, false, 8000, 120000 },
        { "not a descriptor", { 0x22, 0x02, 0x01, 0x07 }, false, false, 0, 0 },
        { "a second stream ID", { 0x21, 0x02, 0x01, 0x07, 0x02, 0x01, 0x08 }, false, false, 0, 0 },
        { "a number that does not read", { 0x21, 0x02, 0x03, 0x80 }, false, false, 0, 0 },
        { "an option past the end", { 0x21, 0x05, 0x01, 0x07 }, false, false, 0, 0 },
    };
    for (const Case& c : cases) {
        MulticastStreamDescriptor parsed;
        ASSERT_EQ(parseMulticastStreamDescriptor(c.bytes.data(), uint32_t(c.bytes.size()), &parsed), c.parses) << c.what;
        if (!c.parses)
            continue;
        EXPECT_EQ(parsed.hasStreamId, c.hasStreamId) << c.what;
        EXPECT_EQ(parsed.windowDuration, c.window) << c.what;
        EXPECT_EQ(parsed.idleTimeout, c.idle) << c.what;
    }
}

TEST(MulticastStreamWire, PublishedMessagesAreCutIntoNearlyEqualPiecesOfAtMost1024Bytes)
{
    // 2500 bytes need three pieces of 833, and the byte left over makes the last one 834. An empty
    // message still gives one piece, of 0 bytes.
    EXPECT_EQ(multicastPieceSizes(2500), (std::vector<uint32_t> { 833, 833, 834 }));
    EXPECT_EQ(multicastPieceSizes(1024), (std::vector<uint32_t> { 1024 }));
    EXPECT_EQ(multicastPieceSizes(1025), (std::vector<uint32_t> { 512, 513 }));
    EXPECT_EQ(multicastPieceSizes(0), (std::vector<uint32_t> { 0 }));
    for (uint32_t length = 0; length <= 20000; ++length) {
        std::vector<uint32_t> pieces = multicastPieceSizes(length);
        ASSERT_EQ(pieces.size(), std::max<size_t>(1, (length + 1023) / 1024)) << length;
        ASSERT_EQ(std::accumulate(pieces.begin(), pieces.end(), uint64_t(0)), length) << length;
        for (uint32_t piece : pieces)
            ASSERT_LE(piece, 1024u) << length;
    }
}

} // namespace
} // namespace peer
