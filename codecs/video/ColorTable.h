#pragma once

// Conversion of decoded 4:2:0 pictures (8-bit Y, U, V planes, chroma at half resolution in both
// directions) into 32-bit 0xAARRGGBB words or 16-bit pixels, and the 3 x 3 colour matrix that
// GPU output uses for the same conversion.

#include <cstdint>
#include <memory>

namespace glimt::video {

// Colour matrices of decoded video.
enum ColorMatrix : int32_t {
    ColorMatrixBT601 = 0,
    ColorMatrixBT709 = 1,
    ColorMatrixSMPTE240M = 2,
    ColorMatrixFCC = 3,
};

// Where a picture is converted to: format 3 (32-bit 0xAARRGGBB words) is the only one accepted.
struct PixelTarget {
    static constexpr uint32_t formatArgb32 = 3;

    uint32_t format { formatArgb32 };
    uint32_t width { 0 };
    uint32_t height { 0 };
    // Non-zero: target row 0 is the last row in memory.
    uint64_t bottomUp { 0 };
    int32_t rowBytes { 0 };
    uint8_t* pixels { nullptr };
};

// The read side of one decoded picture: sample (x, y) of Y is y[row * lumaStride + x]; of U and
// V, u[(row / 2) * chromaStride + x / 2]. a is null without alpha.
struct YuvPicture {
    int32_t width { 0 };
    int32_t height { 0 };
    const uint8_t* y { nullptr };
    const uint8_t* u { nullptr };
    const uint8_t* v { nullptr };
    const uint8_t* a { nullptr };
    int32_t lumaStride { 0 };
    int32_t chromaStride { 0 };
    int32_t alphaStride { 0 };
};

// 16-bit pixel layouts of the samplers.
enum class Pixel16Format : int32_t {
    RGB555 = 4,
    RGB565 = 5,
};

// The YUV to RGB table: per sample value a packed word holding its contribution to the three
// colours in three lanes (B in bits 2..9, G in 12..19, R in 22..29, each lane with a guard and
// a sign bit above it), so that a pixel is the sum of three lookups, saturated lane by lane.
class ColorTable {
public:
    // The guard units of the entries cancel with this constant modulo 2^32.
    static constexpr uint32_t guardCancel = 0x7FDFF800;

    static std::unique_ptr<ColorTable> create(int32_t matrix, bool fullRange);
    // Rebuilds the entries unless the table was built for exactly these arguments.
    void rebuild(int32_t matrix, bool fullRange);

    int32_t matrix() const { return m_matrix; }
    bool isFullRange() const { return m_fullRange; }
    uint32_t entry(int32_t index) const { return m_entries[index]; }

    // The chroma part of a pixel, shared by the pixels that use one chroma sample.
    uint32_t chroma(uint8_t u, uint8_t v) const { return m_entries[256 + v] + m_entries[512 + u] + guardCancel; }
    // One pixel as 0xFFRRGGBB.
    uint32_t pixel(uint8_t y, uint32_t chroma) const { return pack(m_entries[y] + chroma); }
    uint32_t pixel(uint8_t y, uint8_t u, uint8_t v) const { return pixel(y, chroma(u, v)); }

    // The same conversion colour by colour, as the vector converter sums it: each colour is the
    // luma's part plus the chroma's, limited to 0..255 (the packed lanes saturate the same sums).
    // Red by V, blue by U, green by V and by U.
    const int16_t* redParts() const { return m_redParts; }
    const int16_t* blueParts() const { return m_blueParts; }
    const int16_t* greenPartsOfV() const { return m_greenPartsOfV; }
    const int16_t* greenPartsOfU() const { return m_greenPartsOfU; }
    // The luma parts as arithmetic: ((clamp(sample, 16, 235) - offset) * multiplier + rounding)
    // >> lumaShift gives the luma's part of every sample; false when no such constants were
    // found (the picture converter then walks the packed lanes).
    static constexpr int32_t lumaShift = 14;
    bool hasLumaFormula() const { return m_lumaFormula; }
    int16_t lumaOffset() const { return static_cast<int16_t>(m_yOffset); }
    int16_t lumaMultiplier() const { return m_lumaMultiplier; }
    int16_t lumaRounding() const { return m_lumaRounding; }

    // Saturates the three lanes of a summed word and packs them as 0xFFRRGGBB.
    static uint32_t pack(uint32_t sum)
    {
        // Most pixels need no saturation: no lane's guard bit is set.
        if (sum & 0x40100400u)
            sum = saturate(sum);
        return 0xFF000000u | (((sum >> 22) & 0xFF) << 16) | (((sum >> 12) & 0xFF) << 8) | ((sum >> 2) & 0xFF);
    }

private:
    ColorTable() = default;
    static uint32_t saturate(uint32_t sum);
    void build(int32_t matrix, bool fullRange);
    void findLumaFormula(double yScale);

    uint32_t m_entries[768] {};
    int16_t m_lumaParts[256] {};
    int16_t m_redParts[256] {};
    int16_t m_blueParts[256] {};
    int16_t m_greenPartsOfV[256] {};
    int16_t m_greenPartsOfU[256] {};
    bool m_lumaFormula { false };
    int16_t m_lumaMultiplier { 0 };
    int16_t m_lumaRounding { 0 };
    int32_t m_yOffset { 0 };
    int32_t m_yScale128 { 0 };
    int32_t m_crToR { 0 };
    int32_t m_cbToB { 0 };
    int32_t m_crToG { 0 };
    int32_t m_cbToG { 0 };
    int32_t m_chromaBias { 128 };
    int32_t m_matrix { -1 };
    bool m_fullRange { false };
};

// Converts the top-left width x height samples of the picture into target rows 0..height-1 (from
// the last row upward when the target is bottom-up). Alpha is 255.
void convertYuv420ToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target);
// The vectors the conversion above runs with: the widest the processor has (32 pixels a step
// where it has AVX2), or eight pixels a step (SSE2) as where it has not. Both give the same
// pixels.
enum class ConverterVectors : int32_t { Widest, Sse2 };
void convertYuv420ToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target, ConverterVectors vectors);
// The same with the picture's full-resolution alpha plane: the colour is treated as premultiplied
// by it (each colour limited to the alpha), and alpha 0 gives the word 0.
void convertYuva420ToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target);
// Chroma rows hold pairs (V, U) per chroma sample: picture.u is picture.v + 1.
void convertYuvInterleavedToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target);

// count pixels of row y from column x (16.16 fixed point; only the integer parts are used).
void convertYuvRunToArgb(const ColorTable& table, const YuvPicture& picture, uint32_t* out, int32_t count, int32_t x,
    int32_t y);
uint32_t convertYuvPixelToArgb(const ColorTable& table, const YuvPicture& picture, int32_t x, int32_t y);
void convertYuvRunTo16(const ColorTable& table, const YuvPicture& picture, uint16_t* out, int32_t count, int32_t x,
    int32_t y, Pixel16Format format);
uint16_t convertYuvPixelTo16(const ColorTable& table, const YuvPicture& picture, int32_t x, int32_t y,
    Pixel16Format format);
// A 0xAARRGGBB word as a 16-bit pixel: each field the top 5 bits of its 8-bit value.
uint16_t packPixel16(uint32_t argb, Pixel16Format format);

// The row-major 3 x 3 matrix that turns (Y - luma offset, U - 128, V - 128) into output RGB for
// the GPU, for a matrix type (0 BT.601, 1 BT.709, 2 SMPTE 240M, 3 FCC; any other value takes the
// BT.601 weights and no primaries step) and range.
void computeColourMatrix(uint32_t matrixType, bool fullRange, float out[9]);

} // namespace glimt::video
