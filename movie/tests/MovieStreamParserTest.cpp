/*
 * Feeds short literal byte sequences to MovieStreamParser and checks the value read, the position
 * afterwards and the error state. The tables hold hand-encoded input, and each case gets a new
 * Bytes, because a parser that has failed once keeps failing. Bit reads start with initBits() and
 * end with flushBits(), which moves on to a whole byte; the rectangle tests rely on the same
 * rounding. Several inputs carry an extra byte behind the item, so that reading too much or too
 * little becomes visible.
 */
#include "movie/MovieStreamParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace movie {
namespace {

// Keeps the input alive for its parser: data is declared first, so it is built before the parser
// and destroyed after it, and the pointer handed to attachData() stays valid. An empty vector is
// attached with length 0 and possibly a null pointer.
struct Bytes {
    std::vector<uint8_t> data;
    MovieStreamParser parser;
    explicit Bytes(std::vector<uint8_t> bytes)
        : data(std::move(bytes))
    {
        parser.attachData(data.data(), 0, static_cast<int32_t>(data.size()));
    }
};

TEST(MovieStreamParser, BitReadsTakeBitsMostSignificantFirst)
{
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<int> widths; // negative: a signed read of that width
        std::vector<int64_t> values;
        // The bits read, rounded up to whole bytes: widths 4 and 32 make 36 bits, so the position
        // is 5.
        int32_t posAfterFlush;
    };
    // 0xA5 is 10100101 in binary, which gives 1, 0, 1, 0 and then 0101 = 5. The pair 4 and 32
    // makes a full 32-bit read start in the middle of a byte. In the last case 12 bits from one
    // byte give 0xFF0, and the position ends one past the data.
    const Case cases[] = {
        { { 0xA5 }, { 1, 1, 1, 1, 4 }, { 1, 0, 1, 0, 5 }, 1 },
        { { 0x80 }, { -5 }, { -16 }, 1 }, // 10000 binary
        { { 0x78 }, { -5 }, { 15 }, 1 },
        { { 0x12, 0x34, 0x56, 0x78, 0x9A }, { 32, 8 }, { 0x12345678, 0x9A }, 5 },
        { { 0x12, 0x34, 0x56, 0x78, 0x9A }, { 4, 32 }, { 0x1, 0x23456789 }, 5 },
        { { 0xFF, 0xFF, 0xFF, 0xFF }, { -32 }, { -1 }, 4 },
        { { 0xF0 }, { 0, -0, 3 }, { 0, 0, 7 }, 1 },
        // Past the end the refill pads with zeros.
        { { 0xFF }, { 12 }, { 0xFF0 }, 2 },
    };
    for (const Case& c : cases) {
        Bytes b(c.bytes);
        b.parser.initBits();
        for (size_t i = 0; i < c.widths.size(); i++) {
            // Signed and unsigned results are both widened to 64 bits, so a 32-bit read with its
            // top bit set stays positive and -1 stays -1.
            int64_t value = c.widths[i] < 0 ? static_cast<int64_t>(b.parser.getSBits(-c.widths[i]))
                                            : static_cast<int64_t>(b.parser.getBits(c.widths[i]));
            EXPECT_EQ(value, c.values[i]) << "case " << &c - cases << " read " << i;
        }
        b.parser.flushBits();
        EXPECT_EQ(b.parser.pos(), c.posAfterFlush) << "case " << &c - cases;
    }
}

TEST(MovieStreamParser, EncodedU32)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t pos;
        bool error;
    };
    // Each byte gives seven bits, lowest group first, and its top bit says that another follows:
    // 0xAC 0x02 is 44 + 2 * 128 = 300. A number cut off by the end of the data gives 0, sets the
    // error and leaves the position at its first byte.
    const Case cases[] = {
        { { 0x00 }, 0, 1, false },
        { { 0x7F }, 127, 1, false },
        { { 0x80, 0x01 }, 128, 2, false },
        { { 0xAC, 0x02 }, 300, 2, false },
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F }, 0xFFFFFFFF, 5, false },
        // The fifth byte ends the number whatever its top bit.
        { { 0x80, 0x80, 0x80, 0x80, 0x81, 0x05 }, 0x10000000, 5, false },
        { { 0x80, 0x80 }, 0, 0, true },
        { {}, 0, 0, true },
    };
    for (const Case& c : cases) {
        Bytes b(c.bytes);
        EXPECT_EQ(b.parser.getEncodedU32(), c.value) << "case " << &c - cases;
        EXPECT_EQ(b.parser.pos(), c.pos) << "case " << &c - cases;
        EXPECT_EQ(b.parser.hasError(), c.error) << "case " << &c - cases;
    }
}

TEST(MovieStreamParser, RectanglesEndOnTheNextWholeByte)
{
    // nbits 11: xmin 0, xmax 11000, ymin 0, ymax 8000 (the writer's 550 x 400 frame).
    Bytes frame({ 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0xAA });
    foundation::SRECT rect;
    // The first five bits of 0x78 are 01111, a width of 15, so the rectangle takes 5 + 4 * 15 = 65
    // bits. That uses one bit of the ninth byte; the other seven are skipped and 0xAA is read
    // next.
    frame.parser.getRect(rect);
    EXPECT_EQ(rect, (foundation::SRECT { 0, 11000, 0, 8000 }));
    EXPECT_EQ(frame.parser.pos(), 9);
    EXPECT_EQ(frame.parser.getByte(), 0xAA);

    // nbits 2: -1, 1, -2, 0 in 13 bits.
    Bytes small({ 0x16, 0xC0, 0x55 });
    small.parser.getRect(rect);
    EXPECT_EQ(rect, (foundation::SRECT { -1, 1, -2, 0 }));
    EXPECT_EQ(small.parser.getByte(), 0x55);
}

TEST(MovieStreamParser, Matrices)
{
    struct Case {
        std::vector<uint8_t> bytes;
        foundation::MATRIX::FixedCoefficients coefficients;
        int32_t tx, ty;
        int32_t pos;
    };
    // Coefficients are 16.16 fixed point, so 0x10000 is 1.0 and stands in where the scale is
    // absent. The last case takes 6 + 2 * 19 bits for scale, 6 + 2 * 2 for rotation and 5 for an
    // empty translation, 59 in all, which ends in byte 8.
    const Case cases[] = {
        // No scale, no rotation, no translation.
        { { 0x00, 0xEE }, { 0x10000, 0, 0, 0x10000 }, 0, 0, 1 },
        // Translation only: nbits 3, tx 3, ty -4.
        { { 0x06, 0xE0, 0x00 }, { 0x10000, 0, 0, 0x10000 }, 3, -4, 2 },
        // Scale 2.0 and 0.5 in 19 bits, rotation b = 1, c = -1 in 2 bits, no translation.
        { { 0xCD, 0x00, 0x00, 0x08, 0x00, 0x08, 0x9C, 0x00 }, { 0x20000, 1, -1, 0x8000 }, 0, 0, 8 },
    };
    for (const Case& c : cases) {
        Bytes b(c.bytes);
        foundation::MATRIX m;
        b.parser.getMatrix(m);
        EXPECT_EQ(m.fixed.a, c.coefficients.a) << "case " << &c - cases;
        EXPECT_EQ(m.fixed.b, c.coefficients.b) << "case " << &c - cases;
        EXPECT_EQ(m.fixed.c, c.coefficients.c) << "case " << &c - cases;
        EXPECT_EQ(m.fixed.d, c.coefficients.d) << "case " << &c - cases;
        EXPECT_EQ(m.tx, c.tx) << "case " << &c - cases;
        EXPECT_EQ(m.ty, c.ty) << "case " << &c - cases;
        EXPECT_EQ(m.format, foundation::MATRIX::fixedFormat);
        EXPECT_EQ(b.parser.pos(), c.pos) << "case " << &c - cases;
        EXPECT_FALSE(b.parser.hasError()) << "case " << &c - cases;
    }
}

TEST(MovieStreamParser, ColorTransforms)
{
    struct Case {
        std::vector<uint8_t> bytes;
        bool withAlpha;
        ColorTransform expected;
    };
    // The expected values start with the header and then list multiplier and offset for alpha,
    // red, green and blue, while the stream has alpha last. In the second case 0x8C holds the two
    // flags 1 and 0 and the width 0011; the 3-bit values 001, 111, 010 and 110 follow. A
    // multiplier of 256 means unchanged.
    const Case cases[] = {
        // Header 0: identity.
        { { 0x00 }, true, { 0, 256, 0, 256, 0, 256, 0, 256, 0 } },
        // Offsets only, nbits 3: +1, -1, +2 and alpha -2.
        { { 0x8C, 0xF5, 0x80 }, true, { 2, 256, -2, 256, 1, 256, -1, 256, 2 } },
        // Multipliers only without alpha, nbits 10: 128, 256, 511.
        { { 0x68, 0x80, 0x40, 0x1F, 0xF0 }, false, { 1, 256, 0, 128, 0, 256, 0, 511, 0 } },
    };
    for (const Case& c : cases) {
        Bytes b(c.bytes);
        ColorTransform cx;
        b.parser.getColorTransform(cx, c.withAlpha);
        EXPECT_EQ(cx, c.expected) << "case " << &c - cases;
        EXPECT_FALSE(b.parser.hasError());
    }
    ColorTransform cx = ColorTransform::identity();
    cx.redOffset = 3;
    // The header is derived from the other fields, so it has to be recomputed after one is set
    // directly. Multipliers still at 256 add no flag.
    cx.calcFlags();
    EXPECT_EQ(cx.header, ColorTransform::hasOffsets);
}

TEST(MovieStreamParser, TagHeaders)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t available;
        int code;
        int32_t length;
        int32_t posAfter;
    };
    // A header is a little-endian word with the code above the low six bits: 0x0683 is 26 * 64 +
    // 3. A low part of 63 means that a 32-bit length follows. -1 asks for more data and rewinds,
    // so the same call can be repeated later; -2 is corrupt and does not rewind.
    const Case cases[] = {
        // Show frame, short form.
        { { 0x40, 0x00 }, 2, 1, 0, 2 },
        // Place object 2 (26) with 3 body bytes.
        { { 0x83, 0x06, 1, 2, 3 }, 5, 26, 3, 2 },
        // The body is not all there yet: the position stays at the header.
        { { 0x83, 0x06, 1, 2 }, 4, -1, 0, 0 },
        // A header split across arrivals.
        { { 0x83 }, 1, -1, 0, 0 },
        // Long form: Shape3 (32) with 4 bytes.
        { { 0x3F, 0x08, 4, 0, 0, 0, 9, 9, 9, 9 }, 10, 32, 4, 6 },
        // Long form with fewer than 4 length bytes available.
        { { 0x3F, 0x08, 4, 0, 0 }, 5, -1, 0, 0 },
        // A negative long length is corrupt.
        { { 0x3F, 0x08, 0xFF, 0xFF, 0xFF, 0xFF }, 6, -2, 0, 6 },
        // A long length near 2^31 must not wrap into a small tag end.
        { { 0x3F, 0x08, 0xFE, 0xFF, 0xFF, 0x7F, 0 }, 7, -1, 0, 0 },
    };
    for (const Case& c : cases) {
        Bytes b(c.bytes);
        int32_t length = 0;
        EXPECT_EQ(b.parser.getTag(c.available, &length), c.code) << "case " << &c - cases;
        EXPECT_EQ(b.parser.pos(), c.posAfter) << "case " << &c - cases;
        // The length is compared only for a complete tag; for the negative codes the position and
        // the code are what counts.
        if (c.code >= 0) {
            EXPECT_EQ(length, c.length) << "case " << &c - cases;
            EXPECT_EQ(b.parser.tagEnd(), c.posAfter + c.length) << "case " << &c - cases;
        }
    }
}

TEST(MovieStreamParser, TruncatedInputSetsTheStickyError)
{
    Bytes b({ 0x01, 0x02, 0x03 });
    EXPECT_EQ(b.parser.getWord(), 0x0201);
    // One byte is left and a word needs two: the read gives 0 and takes nothing, so the position
    // stays at 2.
    EXPECT_EQ(b.parser.getWord(), 0);
    EXPECT_TRUE(b.parser.hasError());
    EXPECT_EQ(b.parser.pos(), 2);
    // Sticky: a read that would fit fails too.
    EXPECT_EQ(b.parser.getByte(), 0);
    EXPECT_EQ(b.parser.getTag(3), MovieStreamParser::tagCorrupt);

    Bytes text({ 'a', 'b' });
    EXPECT_EQ(text.parser.getStringInPlace(), nullptr);
    EXPECT_TRUE(text.parser.hasError());

    Bytes skip({ 1, 2 });
    skip.parser.skipBytes(3);
    EXPECT_TRUE(skip.parser.hasError());
    Bytes negative({ 1, 2 });
    negative.parser.skipBytes(-1);
    EXPECT_TRUE(negative.parser.hasError());

    // A matrix that runs past the data is an error.
    Bytes matrix({ 0xFC });
    foundation::MATRIX m;
    // The first bit announces a scale and the next five, 11111, a width of 31, so two values need
    // 62 bits where 2 remain. Plain bit reads pad with zeros there, but a matrix has to report it.
    matrix.parser.getMatrix(m);
    EXPECT_TRUE(matrix.parser.hasError());

    // Colours: the channels from a failed byte on are 0.
    Bytes color({ 0x12, 0x34 });
    // Without an alpha channel in the stream the alpha byte is 0xFF, even when a later channel
    // fails.
    EXPECT_EQ(color.parser.getColor(false), 0xFF123400u);
    EXPECT_TRUE(color.parser.hasError());
    Bytes full({ 0x12, 0x34, 0x56 });
    EXPECT_EQ(full.parser.getColor(false), 0xFF123456u);
}

TEST(MovieStreamParser, SoundInfoKeepsEightEnvelopePoints)
{
    // 0x2C holds the sync flags 2 in its upper four bits; the lower ones announce a loop count,
    // here 3, and an envelope of 10 points. Each point takes 8 bytes: a 4-byte position and two
    // 2-byte levels.
    std::vector<uint8_t> bytes = { 0x2C, 0x03, 0x00, 10 };
    for (int i = 0; i < 10; i++)
        bytes.insert(bytes.end(), { uint8_t(i), 0, 0, 0, 1, 0, 2, 0 });
    bytes.push_back(0x77);
    Bytes b(bytes);
    SoundInfo info;
    b.parser.getSoundInfo(&info);
    EXPECT_EQ(info.syncFlags, 2);
    EXPECT_EQ(info.loopCount, 3);
    // This is the number of points the stream declares. All 80 bytes of them are consumed, which
    // the 0x77 read below proves.
    EXPECT_EQ(info.envelopeCount, 10);
    EXPECT_EQ(info.envelope[7].position, 7u);
    EXPECT_FALSE(b.parser.hasError());
    EXPECT_EQ(b.parser.getByte(), 0x77);

    Bytes skipped(bytes);
    // Without a target the parser must still walk the whole record, so the next read lands on the
    // same byte.
    skipped.parser.getSoundInfo(nullptr);
    EXPECT_EQ(skipped.parser.getByte(), 0x77);
}

TEST(MovieStreamParser, OffsetTables)
{
    // Two 16-bit entries and a body of 4 bytes.
    std::vector<uint8_t> bytes = { 4, 0, 6, 0, 9, 9, 9, 9, 0 };
    Bytes good(bytes);
    good.parser.setTagEnd(8);
    // Offsets count from the start of the table: 4 is the first byte behind the two entries and 6
    // lies inside the tag, which ends at 8. The check only looks ahead, so the position is still 0
    // afterwards.
    EXPECT_TRUE(good.parser.checkOffsetTable(2, 0));
    EXPECT_EQ(good.parser.pos(), 0);

    Bytes past(bytes);
    past.parser.setTagEnd(5);
    // With the tag ending at 5, the second entry's offset of 6 lies outside it.
    EXPECT_FALSE(past.parser.checkOffsetTable(2, 0));

    // An offset that points before the table is refused.
    Bytes negative({ 0x00, 0x80, 9, 9, 0 });
    negative.parser.setTagEnd(4);
    EXPECT_FALSE(negative.parser.checkOffsetTable(1, 0));

    Bytes count(bytes);
    // A table of 100000 entries cannot fit into nine bytes, so the count alone is enough to refuse
    // it.
    EXPECT_FALSE(count.parser.checkOffsetTable(100000, 8));

    // An entry pointing exactly at the tag's end: refused, except for a last entry that may
    // (a font's code table when the font has no glyphs).
    using End = MovieStreamParser::OffsetTableEnd;
    struct EndCase {
        std::vector<uint8_t> bytes;
        int32_t tagEnd;
        int32_t entries;
        End end;
        bool accepted;
    };
    // Offset 2 with a tag end of 2 is the plain boundary case, and 3 is one too far in either
    // mode. With two entries, 4 and 4 at tag end 4 is refused because the first entry may not
    // touch the end; 4 and 6 at tag end 6 passes.
    const EndCase endCases[] = {
        { { 2, 0, 0 }, 2, 1, End::InsideTag, false },
        { { 2, 0, 0 }, 2, 1, End::LastEntryMayEndTag, true },
        { { 2, 0 }, 2, 1, End::LastEntryMayEndTag, true },
        { { 3, 0, 0 }, 2, 1, End::LastEntryMayEndTag, false },
        { { 4, 0, 4, 0, 0 }, 4, 2, End::LastEntryMayEndTag, false },
        { { 4, 0, 6, 0, 9, 9, 0 }, 6, 2, End::LastEntryMayEndTag, true },
    };
    for (const EndCase& c : endCases) {
        Bytes table(c.bytes);
        table.parser.setTagEnd(c.tagEnd);
        EXPECT_EQ(table.parser.checkOffsetTable(c.entries, 0, c.end), c.accepted)
            << c.tagEnd << " " << c.entries << " " << int(c.end);
    }
}

TEST(MovieStreamParser, SharedBuffersCountTheirHolders)
{
    std::vector<uint8_t> bytes = { 1, 2, 3, 4 };
    MovieStreamParser first;
    first.attachData(bytes.data(), 0, 4);
    {
        MovieStreamParser second;
        // Starting at 2, a length of 10 would reach 12; the end is cut to the buffer's 4 bytes.
        // The first byte read is therefore bytes[2], which is 3.
        second.attachBuffer(first, 2, 10);
        EXPECT_EQ(second.tagEnd(), 4);
        EXPECT_EQ(first.buffer()->refCount, 2);
        EXPECT_EQ(second.getByte(), 3);
    }
    // Leaving the inner scope destroyed the second parser, which gave up its share and left the
    // first as the only holder.
    EXPECT_EQ(first.buffer()->refCount, 1);
}

TEST(MovieStreamParser, ImageSignatures)
{
    const uint8_t png[] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    EXPECT_TRUE(isPngSignature(png, 8));
    // All eight bytes are needed: seven matching ones are not yet a PNG, whereas two bytes are
    // enough for a JPEG.
    EXPECT_FALSE(isPngSignature(png, 7));
    EXPECT_TRUE(isGifSignature(reinterpret_cast<const uint8_t*>("GIF89a"), 6));
    EXPECT_TRUE(isJpegSignature(reinterpret_cast<const uint8_t*>("\xFF\xD8"), 2));
    EXPECT_TRUE(isZrpSignature(reinterpret_cast<const uint8_t*>("ZRP"), 3));
}

} // namespace
} // namespace movie
