/*
 * Turns the first image of a GIF byte stream into palette indices in a DecodeTarget. readHeader
 * has to succeed first, since it sets the screen size, the global colour table and the position
 * from which decode goes on. decode walks the blocks up to an image descriptor, and decodeImage
 * then expands the LZW codes that readCode assembles from sub-blocks. The steps share m_position
 * and, in m_work, the current sub-block, its bit counters and the code table.
 */
#include "codecs/image/decoders/GifDecoder.h"

#include <cstring>

namespace glimt::codecs {

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kStackSize = 4097;

} // namespace

// prefix and suffix describe a table string as another code plus one last byte. The stack has one
// slot more than the table has codes, and block takes the longest sub-block, 255 bytes.
struct GifDecoder::LzwWorkArea {
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    uint8_t stack[kStackSize];
    uint8_t block[256];
    uint16_t bitIndex;
    uint16_t bitsLeft;
};

GifDecoder::GifDecoder(const uint8_t* data, int32_t length, DecodeTarget* bitmap, const DecodeHost* host)
    : m_length(length)
    , m_data(data)
    , m_bitmap(bitmap)
    , m_host(host)
    , m_work(std::make_unique<LzwWorkArea>())
{
}

GifDecoder::~GifDecoder() = default;

bool GifDecoder::canRead(uint32_t count) const
{
    // Comparing with the bytes left, instead of adding count to the position, keeps a large count
    // from wrapping round.
    return m_length >= 0 && m_position <= static_cast<uint32_t>(m_length)
        && count <= static_cast<uint32_t>(m_length) - m_position;
}

// Loads the next sub-block into m_work->block and returns its length: 0 for the terminator, -1
// when the data ends first.
int GifDecoder::readSubBlock()
{
    if (!canRead(1))
        return -1;
    uint8_t length = m_data[m_position++];
    if (!canRead(length))
        return -1;
    std::memcpy(m_work->block, m_data + m_position, length);
    m_position += length;
    return length;
}

bool GifDecoder::readColourTable(ColourTable& table, uint32_t count)
{
    std::memset(table.entries, 0, sizeof(table.entries));
    table.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (!canRead(3))
            return false;
        const uint8_t* rgb = m_data + m_position;
        table.entries[i] = 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
        m_position += 3;
    }
    return true;
}

bool GifDecoder::readHeader()
{
    if (!canRead(13))
        return false;
    if (std::memcmp(m_data, "GIF87a", 6) && std::memcmp(m_data, "GIF89a", 6))
        return false;
    const uint8_t* screen = m_data + 6;
    m_screenWidth = static_cast<uint16_t>(screen[0] | (screen[1] << 8));
    m_screenHeight = static_cast<uint16_t>(screen[2] | (screen[3] << 8));
    uint8_t packed = screen[4];
    m_backgroundIndex = screen[5];
    m_position = 13;
    // Table sizes are powers of two from 2 to 256: a low field of 7 gives 2 << 7 = 256, as many as
    // entries holds.
    m_globalTableSize = 2u << (packed & 7);
    if (packed & 0x80)
        return readColourTable(m_globalTable, m_globalTableSize);
    return true;
}

bool GifDecoder::decode()
{
    for (;;) {
        if (!canRead(1))
            return false;
        uint8_t introducer = m_data[m_position++];
        if (introducer == 0x21) {
            if (!canRead(1))
                return false;
            uint8_t label = m_data[m_position++];
            if (label == 0xF9) {
                if (readSubBlock() != 4)
                    return false;
                if (m_work->block[0] & 1)
                    m_transparentIndex = m_work->block[3];
            }
            for (;;) {
                int length = readSubBlock();
                if (length < 0)
                    return false;
                if (length == 0)
                    break;
            }
            continue;
        }
        if (introducer != 0x2C || !canRead(9))
            return false;
        const uint8_t* descriptor = m_data + m_position;
        m_position += 9;
        auto word = [&](int offset) {
            return static_cast<uint16_t>(descriptor[offset] | (descriptor[offset + 1] << 8));
        };
        uint8_t packed = descriptor[8];
        ColourTable* table = &m_globalTable;
        auto local = std::make_unique<ColourTable>();
        if (packed & 0x80) {
            if (!readColourTable(*local, 2u << (packed & 7)))
                return false;
            table = local.get();
        }
        return decodeImage(word(0), word(2), word(4), word(6), *table, packed & 0x40);
    }
}

// Builds a code lowest bit first, and a code may run on into the next sub-block. With codeSize 3
// the byte 0x8C gives 4, then 1, and its top two bits begin the third code. Returns -1 at the
// terminator and -2 when the data runs out.
int GifDecoder::readCode(int codeSize)
{
    LzwWorkArea& work = *m_work;
    int code = 0;
    for (int bit = 0; bit < codeSize; ++bit) {
        if (!work.bitsLeft) {
            if (!canRead(1))
                return -2;
            int length = readSubBlock();
            if (length < 0)
                return -2;
            if (length == 0)
                return -1;
            work.bitIndex = 0;
            work.bitsLeft = static_cast<uint16_t>(length * 8);
        }
        int index = work.bitIndex++;
        --work.bitsLeft;
        code |= ((work.block[index >> 3] >> (index & 7)) & 1) << bit;
    }
    return code;
}

bool GifDecoder::decodeImage(
    uint16_t left, uint16_t top, uint16_t width, uint16_t height, ColourTable& table, bool interlaced)
{
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    bool writing = false;
    // Without a bitmap, or with one that already has pixels, the codes are still decoded but
    // nothing is written.
    if (m_bitmap && !m_bitmap->hasPixels()) {
        if (m_host && !m_host->isValidBitmapSize(m_screenWidth, m_screenHeight))
            return false;
        // This must come before allocBits, which is handed the table. The index is one byte, so it
        // stays inside the 256 entries.
        if (m_transparentIndex >= 0)
            table.entries[m_transparentIndex] = 0;
        m_bitmap->allocBits(kTargetFormatIndexed8, m_screenWidth, m_screenHeight, &table.count);
        m_bitmap->setHasAlpha(m_transparentIndex >= 0);
        if (!m_bitmap->hasPixels())
            return false;
        m_bitmap->lockForWrite();
        writing = true;
        pixels = m_bitmap->bits();
        rowBytes = m_bitmap->rowBytes();
        if (pixels) {
            for (int32_t y = 0; y < m_screenHeight; ++y)
                std::memset(pixels + static_cast<int64_t>(y) * rowBytes, m_backgroundIndex, m_screenWidth);
        }
    }
    // Exits after the lock go through here so that it is released. A failed decode keeps the rows
    // already written.
    auto finish = [&](bool result) {
        if (writing)
            m_bitmap->unlock();
        return result;
    };

    LzwWorkArea& work = *m_work;
    work.bitIndex = 0;
    work.bitsLeft = 0;
    if (!canRead(1))
        return finish(false);
    int minimumCodeSize = m_data[m_position++];
    // Sizes above 11 would make the clear code lie outside the table.
    if (minimumCodeSize > 11)
        return finish(false);
    // For a minimum size of 8, the clear code is 256, the end code 257, the first free entry 258,
    // and codes start 9 bits wide.
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    const int firstFree = clearCode + 2;
    int codeSize = minimumCodeSize + 1;
    int nextFree = firstFree;
    int previous = 0;
    uint8_t mask = static_cast<uint8_t>(table.count - 1);

    int column = 0;
    int row = 0;
    int pass = 0;
    auto emit = [&](uint8_t index) {
        if (pixels) {
            uint16_t x = static_cast<uint16_t>(left + column);
            uint16_t y = static_cast<uint16_t>(top + row);
            if (x < m_screenWidth && y < m_screenHeight)
                pixels[static_cast<int64_t>(y) * rowBytes + x] = index & mask;
        }
        if (++column < width)
            return;
        column = 0;
        if (!interlaced) {
            ++row;
            return;
        }
        static const int steps[4] = { 8, 8, 4, 2 };
        static const int starts[3] = { 4, 2, 1 };
        // Interlaced rows come in four passes. For a height of 10 they are 0 and 8, then 4, then 2
        // and 6, then 1, 3, 5, 7 and 9.
        row += pass < 4 ? steps[pass] : 0;
        if (row >= height) {
            if (pass < 3)
                row = starts[pass];
            ++pass;
        }
    };

    for (;;) {
        int code = readCode(codeSize);
        if (code == -1)
            return finish(true);
        if (code == -2)
            return finish(false);
        if (code == endCode) {
            // Reads on to the terminator, so m_position ends just after the image data.
            for (;;) {
                code = readCode(codeSize);
                if (code == -1)
                    return finish(true);
                if (code == -2)
                    return finish(false);
            }
        }
        if (code == clearCode) {
            codeSize = minimumCodeSize + 1;
            nextFree = firstFree;
            // Marks that the next code has no predecessor, so it adds no table entry.
            previous = clearCode;
            continue;
        }
        // The string is built backwards from the top of the stack.
        int top = kStackSize;
        int walk = code;
        uint8_t extra = 0;
        bool hasExtra = false;
        // A code not yet in the table stands for the previous string plus that string's first
        // byte: after AB it yields ABA. The extra byte is emitted last, and the entry added below
        // describes the same string.
        if (code >= nextFree) {
            hasExtra = true;
            walk = previous;
        }
        while (walk >= firstFree) {
            // Stops a chain that loops, and keeps one slot for the string's first byte.
            if (walk >= kMaxCodes || top <= 1)
                return finish(false);
            work.stack[--top] = work.suffix[walk];
            walk = work.prefix[walk];
        }
        if (top <= 0)
            return finish(false);
        uint8_t first = static_cast<uint8_t>(walk);
        work.stack[--top] = first;
        if (hasExtra)
            extra = first;
        if (previous != clearCode) {
            if (nextFree >= kMaxCodes)
                return finish(false);
            work.prefix[nextFree] = static_cast<uint16_t>(previous);
            work.suffix[nextFree] = first;
            ++nextFree;
            // Widens once the next entry number needs another bit, so 9-bit codes end when
            // nextFree reaches 512.
            if (nextFree == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
        for (int i = top; i < kStackSize; ++i)
            emit(work.stack[i]);
        if (hasExtra)
            emit(extra);
    }
}

} // namespace glimt::codecs
