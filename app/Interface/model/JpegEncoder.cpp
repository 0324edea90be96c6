#include "app/Interface/model/JpegEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lab {

namespace {

// For each coefficient in row-major order, its place in the zig-zag sequence.
constexpr uint8_t kZigZag[64] = {
    0, 1, 5, 6, 14, 15, 27, 28, 2, 4, 7, 13, 16, 26, 29, 42, 3, 8, 12, 17, 25, 30, 41, 43, 9, 11, 18, 24, 31, 40, 44,
    53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49,
    57, 58, 62, 63,
};

// For each place in the zig-zag sequence, the coefficient's row-major index.
constexpr std::array<uint8_t, 64> kNaturalOrder = [] {
    std::array<uint8_t, 64> order {};
    for (uint8_t i = 0; i < 64; ++i)
        order[kZigZag[i]] = i;
    return order;
}();

// The example quantisation tables for luminance and chrominance, row by row.
constexpr uint8_t kLuminanceBase[64] = {
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51,
    87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr uint8_t kChrominanceBase[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99,
};

// The typical Huffman tables: the number of codes of each length 1 to 16, then the symbols.
constexpr uint8_t kDcLuminanceCounts[16] = { 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0 };
constexpr uint8_t kDcChrominanceCounts[16] = { 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0 };
constexpr uint8_t kDcValues[12] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
constexpr uint8_t kAcLuminanceCounts[16] = { 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d };
constexpr uint8_t kAcLuminanceValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14,
    0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09,
    0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a,
    0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65,
    0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9,
    0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};
constexpr uint8_t kAcChrominanceCounts[16] = { 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77 };
constexpr uint8_t kAcChrominanceValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22, 0x32,
    0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16,
    0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39,
    0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86,
    0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8,
    0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9,
    0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

// The scale of the AAN transform's outputs, folded into the quantiser's divisors.
constexpr double kAanScale[8] = { 1.0, 1.387039845, 1.306562965, 1.175875602, 1.0, 0.785694958, 0.5411961,
    0.275899379 };

// The script language's rounding, floor(v + 0.5), for the quantised coefficients (whose
// magnitude stays far below the range of an int).
int32_t roundToInt(float value)
{
    float shifted = value + 0.5f;
    int32_t truncated = int32_t(shifted);
    return truncated - (float(truncated) > shifted ? 1 : 0);
}

// The number of magnitude bits of a coefficient (0 for 0).
uint8_t categoryOf(int32_t value)
{
    return uint8_t(std::bit_width(uint32_t(std::abs(value))));
}

// A coefficient's magnitude bits: the value itself when positive, its ones' complement in
// `length` bits when negative.
uint16_t magnitudeBits(int32_t value, uint8_t length)
{
    return uint16_t(value >= 0 ? value : (1 << length) - 1 + value);
}

// The floating-point AAN butterfly down each of the eight columns of a block at once (the
// loop over the columns is what the compiler turns into vector instructions).
void forwardDctColumns(float* d)
{
    for (int c = 0; c < 8; ++c) {
        float tmp0 = d[c] + d[56 + c], tmp7 = d[c] - d[56 + c];
        float tmp1 = d[8 + c] + d[48 + c], tmp6 = d[8 + c] - d[48 + c];
        float tmp2 = d[16 + c] + d[40 + c], tmp5 = d[16 + c] - d[40 + c];
        float tmp3 = d[24 + c] + d[32 + c], tmp4 = d[24 + c] - d[32 + c];

        float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
        float tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        d[c] = tmp10 + tmp11;
        d[32 + c] = tmp10 - tmp11;
        float z1 = (tmp12 + tmp13) * 0.707106781f;
        d[16 + c] = tmp13 + z1;
        d[48 + c] = tmp13 - z1;

        tmp10 = tmp4 + tmp5;
        tmp11 = tmp5 + tmp6;
        tmp12 = tmp6 + tmp7;
        float z5 = (tmp10 - tmp12) * 0.382683433f;
        float z2 = 0.5411961f * tmp10 + z5;
        float z4 = 1.306562965f * tmp12 + z5;
        float z3 = tmp11 * 0.707106781f;
        float z11 = tmp7 + z3, z13 = tmp7 - z3;
        d[40 + c] = z13 + z2;
        d[24 + c] = z13 - z2;
        d[8 + c] = z11 + z4;
        d[56 + c] = z11 - z4;
    }
}

// The same butterfly along each row.
void forwardDctRows(float* block)
{
    for (int row = 0; row < 8; ++row) {
        float* d = block + row * 8;
        float tmp0 = d[0] + d[7], tmp7 = d[0] - d[7];
        float tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
        float tmp2 = d[2] + d[5], tmp5 = d[2] - d[5];
        float tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];

        float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
        float tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        d[0] = tmp10 + tmp11;
        d[4] = tmp10 - tmp11;
        float z1 = (tmp12 + tmp13) * 0.707106781f;
        d[2] = tmp13 + z1;
        d[6] = tmp13 - z1;

        tmp10 = tmp4 + tmp5;
        tmp11 = tmp5 + tmp6;
        tmp12 = tmp6 + tmp7;
        float z5 = (tmp10 - tmp12) * 0.382683433f;
        float z2 = 0.5411961f * tmp10 + z5;
        float z4 = 1.306562965f * tmp12 + z5;
        float z3 = tmp11 * 0.707106781f;
        float z11 = tmp7 + z3, z13 = tmp7 - z3;
        d[5] = z13 + z2;
        d[3] = z13 - z2;
        d[1] = z11 + z4;
        d[7] = z11 - z4;
    }
}

void writeWord(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

} // namespace

// The entropy-coded data: bits most significant first, a 0xFF byte followed by a stuffed 0x00.
class JpegEncoder::BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out)
        : m_out(out)
        , m_size(out.size())
    {
    }
    // Room for the bytes of one more block (at most 64 codes of 27 bits, all stuffed).
    void reserveBlock()
    {
        constexpr size_t kLargestBlock = 64 * 27 / 8 * 2 + 8;
        if (m_out.size() < m_size + kLargestBlock)
            m_out.resize(std::max(m_out.size() * 2, m_size + kLargestBlock));
    }
    void write(uint32_t bits, uint8_t length)
    {
        m_pending = (m_pending << length) | (bits & ((1u << length) - 1));
        m_count += length;
        if (m_count < 32)
            return;
        // Four whole bytes: written at once unless one of them is 0xFF and needs its stuffing.
        uint32_t word = uint32_t(m_pending >> (m_count - 32));
        if (((word & 0x80808080u) & ((word & 0x7F7F7F7Fu) + 0x01010101u)) == 0) {
            m_count -= 32;
            m_out[m_size] = uint8_t(word >> 24);
            m_out[m_size + 1] = uint8_t(word >> 16);
            m_out[m_size + 2] = uint8_t(word >> 8);
            m_out[m_size + 3] = uint8_t(word);
            m_size += 4;
            return;
        }
        flushBytes();
    }
    void write(Code code) { write(code.bits, code.length); }
    // A symbol's code followed by the magnitude bits of its value (whose category the symbol
    // carries in its low four bits): at most 16 + 11 bits at once.
    void write(Code code, int32_t value)
    {
        uint8_t category = categoryOf(value);
        write(uint32_t(code.bits) << category | magnitudeBits(value, category), uint8_t(code.length + category));
    }
    // Completes the byte with one-bits; a byte boundary gets a whole byte of them, so the data
    // always ends with at least one fill bit. The output then keeps what was written and no
    // more.
    void finish()
    {
        reserveBlock();
        flushBytes();
        int fill = 8 - m_count;
        m_pending = (m_pending << fill) | ((1u << fill) - 1);
        m_count += fill;
        flushBytes();
        m_out.resize(m_size);
    }

private:
    void flushBytes()
    {
        while (m_count >= 8) {
            m_count -= 8;
            uint8_t byte = uint8_t(m_pending >> m_count);
            m_out[m_size++] = byte;
            if (byte == 0xFF)
                m_out[m_size++] = 0;
        }
    }

    std::vector<uint8_t>& m_out;
    size_t m_size;
    uint64_t m_pending { 0 };
    int m_count { 0 };
};

int32_t JpegEncoder::scaleFactor(double quality)
{
    // A quality that is no number scales as the script's integer conversion of NaN does: by 0.
    if (std::isnan(quality))
        return 0;
    if (quality <= 0)
        quality = 1;
    if (quality > 100)
        quality = 100;
    return int32_t(quality < 50 ? 5000 / quality : 200 - quality * 2);
}

JpegEncoder::JpegEncoder(double quality)
{
    m_yDc = computeHuffmanTable(kDcLuminanceCounts, kDcValues);
    m_uvDc = computeHuffmanTable(kDcChrominanceCounts, kDcValues);
    m_yAc = computeHuffmanTable(kAcLuminanceCounts, kAcLuminanceValues);
    m_uvAc = computeHuffmanTable(kAcChrominanceCounts, kAcChrominanceValues);
    initQuantTables(scaleFactor(quality));
}

void JpegEncoder::initQuantTables(int32_t scale)
{
    auto scaled = [scale](uint8_t base) {
        int32_t t = int32_t(std::floor((double(base) * scale + 50) / 100));
        return uint8_t(t < 1 ? 1 : t > 255 ? 255 : t);
    };
    for (int i = 0; i < 64; ++i) {
        m_yTable[kZigZag[i]] = scaled(kLuminanceBase[i]);
        m_uvTable[kZigZag[i]] = scaled(kChrominanceBase[i]);
    }
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            int k = row * 8 + column;
            double aan = kAanScale[row] * kAanScale[column] * 8;
            m_yDivisors[k] = float(1.0 / (m_yTable[kZigZag[k]] * aan));
            m_uvDivisors[k] = float(1.0 / (m_uvTable[kZigZag[k]] * aan));
        }
    }
}

JpegEncoder::HuffmanTable JpegEncoder::computeHuffmanTable(const uint8_t* counts, const uint8_t* values)
{
    HuffmanTable table {};
    uint32_t code = 0;
    size_t next = 0;
    for (uint8_t length = 1; length <= 16; ++length) {
        for (uint8_t i = 0; i < counts[length - 1]; ++i)
            table[values[next++]] = { uint16_t(code++), length };
        code <<= 1;
    }
    return table;
}

void JpegEncoder::writeHeaders(std::vector<uint8_t>& out, const JpegEncoder& encoder, int32_t width, int32_t height)
{
    out.insert(out.end(), { 0xFF, 0xD8 });
    // JFIF 1.01, no units, density 1 x 1, no thumbnail.
    out.insert(out.end(), { 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 });

    out.insert(out.end(), { 0xFF, 0xDB, 0, 132, 0 });
    out.insert(out.end(), encoder.m_yTable.begin(), encoder.m_yTable.end());
    out.push_back(1);
    out.insert(out.end(), encoder.m_uvTable.begin(), encoder.m_uvTable.end());

    out.insert(out.end(), { 0xFF, 0xC0, 0, 17, 8 });
    writeWord(out, uint32_t(height));
    writeWord(out, uint32_t(width));
    out.insert(out.end(), { 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1 });

    out.insert(out.end(), { 0xFF, 0xC4, 0x01, 0xA2 });
    auto table = [&out](uint8_t id, const uint8_t* counts, const uint8_t* values, size_t valueCount) {
        out.push_back(id);
        out.insert(out.end(), counts, counts + 16);
        out.insert(out.end(), values, values + valueCount);
    };
    table(0x00, kDcLuminanceCounts, kDcValues, 12);
    table(0x10, kAcLuminanceCounts, kAcLuminanceValues, 162);
    table(0x01, kDcChrominanceCounts, kDcValues, 12);
    table(0x11, kAcChrominanceCounts, kAcChrominanceValues, 162);

    out.insert(out.end(), { 0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0 });
}

int32_t JpegEncoder::processBlock(BitWriter& out, float* block, const std::array<float, 64>& divisors, int32_t dc,
    const HuffmanTable& dcTable, const HuffmanTable& acTable) const
{
    forwardDctColumns(block);
    forwardDctRows(block);
    int32_t quantised[64];
    for (int i = 0; i < 64; ++i)
        quantised[i] = roundToInt(block[i] * divisors[i]);
    // The coefficients in zig-zag order, with a bit for each one that is not zero.
    int32_t coefficients[64];
    for (int i = 0; i < 64; ++i)
        coefficients[i] = quantised[kNaturalOrder[i]];
    uint8_t nonZero[64];
    for (int i = 0; i < 64; ++i)
        nonZero[i] = coefficients[i] != 0;
    // Eight flags at a time: the multiplication gathers the low bit of each byte into the top
    // byte, byte i to bit i (the products never overlap, so nothing carries).
    static_assert(std::endian::native == std::endian::little);
    uint64_t present = 0;
    for (int group = 0; group < 8; ++group) {
        uint64_t flags;
        std::memcpy(&flags, nonZero + group * 8, 8);
        present |= ((flags * 0x0102040810204080ull) >> 56) << (group * 8);
    }

    out.reserveBlock();
    int32_t diff = coefficients[0] - dc;
    if (diff == 0) {
        out.write(dcTable[0]);
    } else {
        out.write(dcTable[categoryOf(diff)], diff);
    }

    // Each coefficient that is not zero after the first, with the run of zeros before it.
    uint64_t ac = present & ~uint64_t(1);
    int previous = 0;
    while (ac) {
        int position = std::countr_zero(ac);
        ac &= ac - 1;
        int run = position - previous - 1;
        previous = position;
        for (; run >= 16; run -= 16)
            out.write(acTable[0xF0]);
        int32_t value = coefficients[position];
        out.write(acTable[run * 16 + categoryOf(value)], value);
    }
    // No end of block after a last coefficient that is not zero.
    if (previous != 63)
        out.write(acTable[0x00]);
    return coefficients[0];
}

std::vector<uint8_t> JpegEncoder::encode(const uint32_t* pixels, int32_t width, int32_t height) const
{
    std::vector<uint8_t> out;
    if (!pixels || width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
        return out;
    out.reserve(size_t(width) * size_t(height) / 4 + 1024);
    writeHeaders(out, *this, width, height);

    BitWriter bits(out);
    int32_t dcY = 0, dcU = 0, dcV = 0;
    float y[64], u[64], v[64];
    for (int32_t top = 0; top < height; top += 8) {
        for (int32_t left = 0; left < width; left += 8) {
            int32_t columns = std::min(8, width - left);
            for (int row = 0; row < 8; ++row) {
                // Beyond the right and bottom edges the samples are black.
                uint32_t samples[8] = {};
                if (top + row < height)
                    std::copy_n(pixels + size_t(top + row) * size_t(width) + size_t(left), columns, samples);
                for (int column = 0; column < 8; ++column) {
                    uint32_t p = samples[column];
                    float r = float((p >> 16) & 0xFF), g = float((p >> 8) & 0xFF), b = float(p & 0xFF);
                    int k = row * 8 + column;
                    y[k] = 0.299f * r + 0.587f * g + 0.114f * b - 128;
                    u[k] = -0.16874f * r - 0.33126f * g + 0.5f * b;
                    v[k] = 0.5f * r - 0.41869f * g - 0.08131f * b;
                }
            }
            dcY = processBlock(bits, y, m_yDivisors, dcY, m_yDc, m_yAc);
            dcU = processBlock(bits, u, m_uvDivisors, dcU, m_uvDc, m_uvAc);
            dcV = processBlock(bits, v, m_uvDivisors, dcV, m_uvDc, m_uvAc);
        }
    }
    bits.finish();
    out.insert(out.end(), { 0xFF, 0xD9 });
    return out;
}

} // namespace lab
