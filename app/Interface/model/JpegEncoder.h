#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lab {

// A baseline JFIF encoder: 8-bit samples, the example quantisation and Huffman tables scaled by
// the quality, three components sampled 1 x 1, one quantisation and one Huffman segment, no
// restart intervals. The tables are made once per encoder and serve every encode.
class JpegEncoder {
public:
    // Quality 1 to 100 (below 1 counts as 1, above 100 as 100).
    explicit JpegEncoder(double quality = 50);

    // The whole file of an image given as 0xAARRGGBB pixels, row by row (alpha is ignored).
    // Pixels of the last block row and column beyond the image read as black. An empty image or
    // one larger than a frame header can describe (65535) gives an empty result.
    std::vector<uint8_t> encode(const uint32_t* pixels, int32_t width, int32_t height) const;

    // The quantisers as the file carries them, in zig-zag order.
    const std::array<uint8_t, 64>& luminanceQuantisers() const { return m_yTable; }
    const std::array<uint8_t, 64>& chrominanceQuantisers() const { return m_uvTable; }

    // The quality's scale factor in percent (quality 50 gives 100, the tables as they stand).
    static int32_t scaleFactor(double quality);

    static constexpr int32_t kLargestSide = 65535;

private:
    struct Code {
        uint16_t bits = 0;
        uint8_t length = 0;
    };
    using HuffmanTable = std::array<Code, 256>;
    class BitWriter;

    void initQuantTables(int32_t scale);
    static HuffmanTable computeHuffmanTable(const uint8_t* counts, const uint8_t* values);
    int32_t processBlock(BitWriter& out, float* block, const std::array<float, 64>& divisors, int32_t dc,
        const HuffmanTable& dcTable, const HuffmanTable& acTable) const;
    static void writeHeaders(std::vector<uint8_t>& out, const JpegEncoder& encoder, int32_t width, int32_t height);

    std::array<uint8_t, 64> m_yTable {};
    std::array<uint8_t, 64> m_uvTable {};
    std::array<float, 64> m_yDivisors {};
    std::array<float, 64> m_uvDivisors {};
    HuffmanTable m_yDc {}, m_uvDc {}, m_yAc {}, m_uvAc {};
};

} // namespace lab
