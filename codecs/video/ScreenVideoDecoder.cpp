/*
 * Turns block-based screen video frames into 32-bit picture rows. The sizes found by readHeader go
 * to configure, which lays out a grid of blocks; decodeFrame then inflates the blocks a frame
 * carries into buffers that outlive the frame, and compose copies those buffers into the picture.
 * Because a frame may leave blocks out or describe them as differences, the grid is shared state:
 * frames must be decoded in stream order, and a change of geometry starts again with empty blocks.
 * Version 2 blocks also use a shared palette, a scratch buffer and a per-block base picture.
 */
#include "codecs/video/ScreenVideoDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <zlib.h>

namespace glimt::video {

namespace {

// Colours are 0xRRGGBB words; convertPalette writes the low byte first, so they end up as B, G, R
// in memory like the other block pixels. They apply until a frame brings its own 128 entries.
const uint32_t defaultPalette[128] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xcccccc, 0xffffff, 0x330000, 0x660000, 0x990000, 0xcc0000, 0xff0000,
    0x003300, 0x006600, 0x009900, 0x00cc00, 0x00ff00, 0x000033, 0x000066, 0x000099, 0x0000cc, 0x0000ff, 0x333300,
    0x666600, 0x999900, 0xcccc00, 0xffff00, 0x003333, 0x006666, 0x009999, 0x00cccc, 0x00ffff, 0x330033, 0x660066,
    0x990099, 0xcc00cc, 0xff00ff, 0xffff33, 0xffff66, 0xffff99, 0xffffcc, 0xff33ff, 0xff66ff, 0xff99ff, 0xffccff,
    0x33ffff, 0x66ffff, 0x99ffff, 0xccffff, 0xcccc33, 0xcccc66, 0xcccc99, 0xccccff, 0xcc33cc, 0xcc66cc, 0xcc99cc,
    0xccffcc, 0x33cccc, 0x66cccc, 0x99cccc, 0xffcccc, 0x999933, 0x999966, 0x9999cc, 0x9999ff, 0x993399, 0x996699,
    0x99cc99, 0x99ff99, 0x339999, 0x669999, 0xcc9999, 0xff9999, 0x666633, 0x666699, 0x6666cc, 0x6666ff, 0x663366,
    0x669966, 0x66cc66, 0x66ff66, 0x336666, 0x996666, 0xcc6666, 0xff6666, 0x333366, 0x333399, 0x3333cc, 0x3333ff,
    0x336633, 0x339933, 0x33cc33, 0x33ff33, 0x663333, 0x993333, 0xcc3333, 0xff3333, 0x003366, 0x336600, 0x660033,
    0x006633, 0x330066, 0x663300, 0x336699, 0x669933, 0x993366, 0x339966, 0x663399, 0x996633, 0x6699cc, 0x99cc66,
    0xcc6699, 0x66cc99, 0x9966cc, 0xcc9966, 0x99ccff, 0xccff99, 0xff99cc, 0x99ffcc, 0xcc99ff, 0xffcc99, 0x111111,
    0x222222, 0x444444, 0x555555, 0xaaaaaa, 0xbbbbbb, 0xdddddd, 0xeeeeee,
};

// Format byte of a version 2 block.
constexpr uint8_t formatPrime = 0x01;
// The mask covers bit 1 as well, so a block with just that bit set also takes the decodeIntoRegion
// path, unprimed and at full height.
constexpr uint8_t formatPrimeOrDiff = 0x07;
constexpr uint8_t formatDiff = 0x04;

// Sizes are big-endian: bytes 0x01 0x2C give 300. The caller makes sure two bytes are there.
int32_t readSize(const uint8_t* data) { return data[0] << 8 | data[1]; }

// Window priming goes through stored blocks, whose lengths are 16-bit.
constexpr uint32_t storedBlockLimit = 65535;

} // namespace

// Each 16-bit size field holds the block size in its top 4 bits and the picture size in the lower
// 12. Bytes 0x31 0x40 give blocks 16 * (3 + 1) = 64 wide and a picture 0x140 = 320 wide. Block
// sizes are therefore 16 to 256 and never zero, which configure relies on when it divides by them.
bool ScreenVideoDecoder::readHeader(const uint8_t* data, int32_t length, FrameHeader& header)
{
    if (!data || length <= 6 || data[0] < 16)
        return false;
    header.codec = data[0] & 15;
    header.blockWidth = 16 * ((data[1] >> 4) + 1);
    header.imageWidth = (data[1] & 15) << 8 | data[2];
    header.blockHeight = 16 * ((data[3] >> 4) + 1);
    header.imageHeight = (data[3] & 15) << 8 | data[4];
    return header.imageWidth && header.imageHeight;
}

// On entry length is the room at destination, on success the number of bytes produced. An empty
// source counts as success and leaves both untouched. Data that does not fit the room is a
// failure, so the capacity passed in must cover a whole block.
bool ScreenVideoDecoder::decompress(uint8_t* destination, uint32_t& length, const uint8_t* source,
    uint32_t sourceLength)
{
    if (!sourceLength)
        return true;
    uLongf produced = length;
    if (uncompress(destination, &produced, source, sourceLength) != Z_OK)
        return false;
    length = static_cast<uint32_t>(produced);
    return true;
}

uint32_t ScreenVideoDecoder::decodeCapacity() const
{
    // The factor 3.12 plus 64 keeps the result above the three bytes a pixel needs, even after
    // rounding down to a multiple of 16. A 64 x 64 block gives 12779 + 64 = 12843, rounded to
    // 12832, against 12288 bytes of pixels.
    uint32_t estimate = (static_cast<uint32_t>(m_blockWidth * m_blockHeight) * 312 / 100 + 64) & 0x7FFFFFF0u;
    return std::max<uint32_t>(256, estimate);
}

bool ScreenVideoDecoder::configure(int32_t imageWidth, int32_t imageHeight, int32_t blockWidth, int32_t blockHeight)
{
    // Unchanged geometry must keep the blocks, since later frames build on their pixels and base
    // pictures. The test for an empty grid makes a call after a failed allocation try again,
    // although the sizes are already stored.
    if (!m_blocks.empty() && imageWidth == m_imageWidth && imageHeight == m_imageHeight && blockWidth == m_blockWidth
        && blockHeight == m_blockHeight)
        return true;
    // Emptying the scratch buffer makes ensureTables allocate it again at the capacity computed
    // below.
    m_scratch.clear();
    m_imageWidth = imageWidth;
    m_imageHeight = imageHeight;
    m_blockWidth = blockWidth;
    m_blockHeight = blockHeight;
    uint32_t estimate = (static_cast<uint32_t>(blockWidth * blockHeight) * 312 / 100 + 64) & 0x7FFFFFF0u;
    m_scratchCapacity = static_cast<int32_t>(std::max<uint32_t>(1024, estimate));
    // Rounding up gives a partial block its own column: a picture 100 wide with blocks of 32 has
    // (100 + 31) / 32 = 4 columns, the last one 100 % 32 = 4 pixels wide.
    m_columns = (imageWidth + blockWidth - 1) / blockWidth;
    m_rows = (imageHeight + blockHeight - 1) / blockHeight;
    try {
        m_blocks.assign(static_cast<size_t>(m_columns) * m_rows, ScreenVideoBlock {});
    } catch (const std::bad_alloc&) {
        // An empty grid is the mark of an unconfigured decoder, on which decodeFrame refuses to
        // work.
        m_blocks.clear();
        return false;
    }
    for (int32_t row = 0; row < m_rows; ++row) {
        for (int32_t column = 0; column < m_columns; ++column) {
            ScreenVideoBlock& block = blockAt(row, column);
            // The top row and the right column take what is left of the picture.
            block.height = row + 1 == m_rows && imageHeight % blockHeight ? imageHeight % blockHeight : blockHeight;
            block.width = column + 1 == m_columns && imageWidth % blockWidth ? imageWidth % blockWidth : blockWidth;
            // This is a byte offset into a tightly packed picture of three bytes a pixel whose
            // first row is the bottom one.
            block.offset = (row * blockHeight * imageWidth + column * blockWidth) * 3;
            block.rowBytes = imageWidth * 3;
        }
    }
    return true;
}

// Buffers never shrink here, and growing one replaces its contents with zeros instead of keeping
// them. The size of a buffer is thus its capacity, and the valid bytes are counted separately, as
// in pixelLength and previousLength.
bool ScreenVideoDecoder::grow(std::vector<uint8_t>& buffer, size_t size)
{
    if (buffer.size() >= size)
        return true;
    try {
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ScreenVideoDecoder::ensureTables()
{
    if (m_colour15Table.empty()) {
        // Each 5-bit field moves to the top of its 8-bit colour with the low three bits zero, so
        // 0x7FFF becomes 0xF8F8F8.
        m_colour15Table.resize(32768);
        for (uint32_t value = 0; value < 32768; ++value)
            m_colour15Table[value] = ((value >> 10) & 31) << 19 | ((value >> 5) & 31) << 11 | (value & 31) << 3;
    }
    // The default palette is loaded once, so a palette received later stays in force for the
    // following frames.
    if (!m_paletteSet) {
        std::copy(std::begin(defaultPalette), std::end(defaultPalette), m_palette);
        m_paletteSet = true;
    }
    // A failed allocation is not reported here; decodeFrame compares the scratch size with the
    // capacity afterwards.
    grow(m_scratch, static_cast<size_t>(m_scratchCapacity));
}

uint32_t ScreenVideoDecoder::convertPalette(const uint8_t* input, uint32_t inputLength, uint8_t* output,
    uint32_t capacity) const
{
    // Two-byte colours yield the least output, three bytes for every two of input, so 100 input
    // bytes need room for at least 150. One-byte colours yield more, which the loop condition
    // bounds.
    if (static_cast<uint64_t>(capacity) * 2 < static_cast<uint64_t>(inputLength) * 3)
        return 0;
    uint32_t written = 0;
    for (uint32_t k = 0; k < inputLength && written + 3 <= capacity; ++k) {
        uint32_t colour;
        // A set top bit starts a 15-bit colour whose low 8 bits are in the next byte; otherwise
        // the byte is a palette index of 0 to 127. A pair cut off by the end of the input is
        // dropped.
        if (input[k] & 0x80) {
            if (k + 1 >= inputLength)
                break;
            colour = m_colour15Table[(input[k] & 0x7F) << 8 | input[k + 1]];
            ++k;
        } else {
            colour = m_palette[input[k]];
        }
        output[written++] = static_cast<uint8_t>(colour);
        output[written++] = static_cast<uint8_t>(colour >> 8);
        output[written++] = static_cast<uint8_t>(colour >> 16);
    }
    return written;
}

// Takes the frame with the five header bytes that readHeader parsed still in front. Returns the
// position after the last block read, or -1 on failure; blocks decoded before a failure keep their
// new contents.
int32_t ScreenVideoDecoder::decodeFrame(const uint8_t* data, int32_t length, int32_t codec)
{
    if (m_blocks.empty() || length < 5)
        return -1;
    if (codec != ScreenVideoCodecVersion2)
        return decodeBlocks(data, length, 5, codec);

    if (length < 6)
        return -1;
    ensureTables();
    if (m_scratch.size() < static_cast<size_t>(m_scratchCapacity))
        return -1;
    for (ScreenVideoBlock& block : m_blocks)
        block.decoded = false;
    uint8_t flags = data[5];
    int32_t position = 6;
    if (flags & 1) {
        if (length - position < 2)
            return -1;
        int32_t size = readSize(data + position);
        if (size && size <= length - position - 2) {
            uint32_t produced = static_cast<uint32_t>(m_scratchCapacity);
            // Palette info of any other length keeps the palette.
            if (decompress(m_scratch.data(), produced, data + position + 2, static_cast<uint32_t>(size)) && produced == 384) {
                // The 384 bytes are 128 entries in R, G, B order, unlike the B, G, R order of the
                // pixels.
                for (int k = 0; k < 128; ++k)
                    m_palette[k] = static_cast<uint32_t>(m_scratch[3 * k]) << 16 | m_scratch[3 * k + 1] << 8 | m_scratch[3 * k + 2];
            }
            position += size;
        }
        position += 2;
    }
    position = decodeBlocks(data, length, position, codec);
    if (position < 0)
        return -1;
    // A second run of blocks covers the same grid again and is applied on top of the first.
    if ((flags & 2) && position < length) {
        for (ScreenVideoBlock& block : m_blocks)
            block.decoded = false;
        position = decodeBlocks(data, length, position, codec);
    }
    return position;
}

int32_t ScreenVideoDecoder::decodeBlocks(const uint8_t* data, int32_t length, int32_t position, int32_t codec)
{
    // Every block has a size field, in grid order from the bottom row up, so the fields must be
    // walked even for blocks that did not change. Size 0 means no data follows and the block keeps
    // its pixels.
    for (ScreenVideoBlock& block : m_blocks) {
        if (length - position < 2)
            return -1;
        int32_t size = readSize(data + position);
        position += 2;
        if (size > length - position)
            return -1;
        if (!size)
            continue;
        bool decoded = codec == ScreenVideoCodecVersion2 ? decodeVersion2Block(block, data + position, size)
                                                          : decodeVersion1Block(block, data + position, size);
        if (!decoded)
            return -1;
        position += size;
    }
    return position;
}

bool ScreenVideoDecoder::decodeVersion1Block(ScreenVideoBlock& block, const uint8_t* data, int32_t size)
{
    // The capacity is fixed by the geometry, so this allocates on the first use of a block and
    // later calls leave the pixels in place.
    if (!grow(block.pixels, decodeCapacity()))
        return false;
    uint32_t produced = static_cast<uint32_t>(block.pixels.size());
    if (!decompress(block.pixels.data(), produced, data, static_cast<uint32_t>(size)))
        return false;
    if (produced)
        block.pixelLength = produced;
    block.everDecoded = true;
    return true;
}

bool ScreenVideoDecoder::decodeVersion2Block(ScreenVideoBlock& block, const uint8_t* data, int32_t size)
{
    // decodeBlocks skips empty blocks, so the format byte is present. It is stored because
    // decodeIntoRegion reads the flags and depth from the block.
    block.format = data[0];
    int32_t header = 1;
    if (block.format & formatDiff) {
        if (size < 3)
            return false;
        block.diffStart = data[1];
        block.diffHeight = data[2];
        header = 3;
    }
    const uint8_t* compressed = data + header;
    int32_t compressedSize = size - header;
    if (!grow(block.pixels, decodeCapacity()))
        return false;
    uint32_t depth = (block.format >> 3) & 3;

    if (!(block.format & formatPrimeOrDiff)) {
        if (!depth) {
            uint32_t produced = static_cast<uint32_t>(block.pixels.size());
            if (!decompress(block.pixels.data(), produced, compressed, static_cast<uint32_t>(compressedSize)))
                return false;
            block.pixelLength = produced;
        } else {
            uint32_t produced = static_cast<uint32_t>(m_scratchCapacity);
            if (!decompress(m_scratch.data(), produced, compressed, static_cast<uint32_t>(compressedSize)))
                return false;
            if (!grow(block.paletteData, produced))
                return false;
            // The unconverted bytes are kept because a later primed block with a palette depth
            // needs them as its inflate history.
            std::copy_n(m_scratch.data(), produced, block.paletteData.data());
            block.paletteDataLength = produced;
            block.pixelLength = convertPalette(m_scratch.data(), produced, block.pixels.data(),
                static_cast<uint32_t>(block.pixels.size()));
        }
        // A picture of its own is the base of later primed and difference blocks.
        if (!grow(block.previous, block.pixelLength))
            return false;
        std::copy_n(block.pixels.data(), block.pixelLength, block.previous.data());
        block.previousLength = block.pixelLength;
    } else if (!decodeIntoRegion(block, compressed, compressedSize)) {
        return false;
    }
    block.decoded = true;
    block.everDecoded = true;
    return true;
}

// Rebuilds a block from its base picture, which this method reads but does not replace. Successive
// difference blocks therefore each refer to the last self-contained block, not to one another.
bool ScreenVideoDecoder::decodeIntoRegion(ScreenVideoBlock& block, const uint8_t* data, int32_t size)
{
    if (!block.previousLength)
        return false;
    uint32_t depth = (block.format >> 3) & 3;
    uint32_t rowBytes = static_cast<uint32_t>(block.width) * 3;
    uint32_t blockBytes = rowBytes * static_cast<uint32_t>(block.height);
    z_stream stream {};
    bool prime = block.format & formatPrime;
    // Negative window bits select raw deflate: a primed stream begins with the stored blocks made
    // below, so no zlib header can be expected.
    if (inflateInit2(&stream, prime ? -15 : 15) != Z_OK)
        return false;
    struct StreamEnd {
        z_stream& stream;
        ~StreamEnd() { inflateEnd(&stream); }
    } end { stream };

    if (prime) {
        // Back references count in the bytes the stream itself produces, so a palette block must
        // be primed with palette bytes and not with converted pixels.
        bool fromPalette = depth && (block.paletteDataLength || !block.previousLength);
        const uint8_t* priming = fromPalette ? block.paletteData.data() : block.previous.data();
        uint32_t primingLength = fromPalette ? block.paletteDataLength : block.previousLength;
        if (!primingLength)
            return false;
        // The window learns the priming data as stored blocks; what they inflate to is dropped.
        std::vector<uint8_t> sink(std::min(primingLength, storedBlockLimit));
        for (uint32_t done = 0; done < primingLength;) {
            uint32_t chunk = std::min(primingLength - done, storedBlockLimit);
            // A stored block starts with a zero byte (not final, type stored), then its length and
            // the complement, both little-endian. A chunk of 12288 = 0x3000 gives 00 00 30 FF CF.
            uint8_t stored[5] = { 0, static_cast<uint8_t>(chunk), static_cast<uint8_t>(chunk >> 8),
                static_cast<uint8_t>(~chunk), static_cast<uint8_t>(~chunk >> 8) };
            stream.next_in = stored;
            stream.avail_in = 5;
            stream.next_out = sink.data();
            stream.avail_out = static_cast<uInt>(sink.size());
            if (inflate(&stream, Z_NO_FLUSH) != Z_OK)
                return false;
            stream.next_in = const_cast<uint8_t*>(priming + done);
            stream.avail_in = chunk;
            if (inflate(&stream, Z_SYNC_FLUSH) != Z_OK || stream.avail_in)
                return false;
            done += chunk;
        }
    }

    uint32_t first = 0;
    uint32_t rows = static_cast<uint32_t>(block.height);
    if (block.format & formatDiff) {
        first = block.diffStart;
        rows = block.diffHeight;
        // Start 60 with 8 rows in a block 64 high reaches 68 and is refused. The base must be a
        // complete block, since the copies below read up to blockBytes from it.
        if (first + rows > static_cast<uint32_t>(block.height) || block.previousLength < blockBytes
            || block.pixels.size() < blockBytes)
            return false;
        // Rows outside the difference keep the base picture.
        std::copy_n(block.previous.data(), first * rowBytes, block.pixels.data());
        uint32_t after = (first + rows) * rowBytes;
        std::copy(block.previous.data() + after, block.previous.data() + blockBytes, block.pixels.data() + after);
        if (!rows) {
            block.pixelLength = blockBytes;
            return true;
        }
    }
    uint8_t* region = block.pixels.data() + first * rowBytes;
    uint32_t regionBytes = rows * rowBytes;
    if (block.pixels.size() < first * rowBytes + regionBytes)
        return false;
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = static_cast<uInt>(size);
    if (!depth) {
        stream.next_out = region;
        stream.avail_out = regionBytes;
        int result = inflate(&stream, Z_SYNC_FLUSH);
        // Z_BUF_ERROR is accepted because it reports a lack of input or room, not damaged data;
        // rows that received no output keep what the buffer held.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            std::fill_n(region, regionBytes, 0);
            return false;
        }
    } else {
        stream.next_out = m_scratch.data();
        stream.avail_out = static_cast<uInt>(m_scratchCapacity);
        int result = inflate(&stream, Z_FINISH);
        if (result != Z_STREAM_END && result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // The stream need not reach its end, so the output count comes from the room left over.
        uint32_t produced = static_cast<uint32_t>(m_scratchCapacity) - stream.avail_out;
        convertPalette(m_scratch.data(), produced, region, regionBytes);
    }
    block.pixelLength = blockBytes;
    return true;
}

// Rows are addressed from picture row 0, so pixels must point there even when firstRow is greater.
// Blocks without a complete decoded buffer come out as opaque black.
void ScreenVideoDecoder::compose(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount) const
{
    // The 64-bit sum keeps a large rowCount from overflowing.
    int64_t endRow = static_cast<int64_t>(firstRow) + rowCount;
    for (int32_t row = 0; row < m_rows; ++row) {
        for (int32_t column = 0; column < m_columns; ++column) {
            const ScreenVideoBlock& block = m_blocks[row * m_columns + column];
            bool shown = block.everDecoded && block.pixels.size() >= static_cast<size_t>(block.width) * block.height * 3;
            for (int32_t line = 0; line < block.height; ++line) {
                // Block rows run from the bottom of the picture up.
                int32_t pictureRow = m_imageHeight - 1 - (row * m_blockHeight + line);
                if (pictureRow < firstRow || pictureRow >= endRow)
                    continue;
                uint8_t* out = pixels + static_cast<ptrdiff_t>(pictureRow) * rowBytes + column * m_blockWidth * 4;
                const uint8_t* in = shown ? block.pixels.data() + line * block.width * 3 : nullptr;
                for (int32_t k = 0; k < block.width; ++k, out += 4) {
                    out[0] = in ? in[3 * k] : 0;
                    out[1] = in ? in[3 * k + 1] : 0;
                    out[2] = in ? in[3 * k + 2] : 0;
                    out[3] = 255;
                }
            }
        }
    }
}

} // namespace glimt::video
