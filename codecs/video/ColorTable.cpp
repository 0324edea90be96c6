#include "codecs/video/ColorTable.h"

#include <algorithm>
#include <cmath>

namespace glimt::video {

namespace {

constexpr double studioLumaScale = 1.1643835616438356; // 255 / 219
constexpr double studioChromaScale = 1.1383928571428572; // 255 / 224

struct MatrixWeights {
    double kr;
    double kb;
};

MatrixWeights weightsOf(int32_t matrix)
{
    switch (matrix) {
    case ColorMatrixBT709:
        return { 0.2126, 0.0722 };
    case ColorMatrixSMPTE240M:
        return { 0.212, 0.087 };
    case ColorMatrixFCC:
        return { 0.30, 0.11 };
    default:
        return { 0.299, 0.114 };
    }
}

// A coefficient times a centred chroma sample, in whole colour steps: the product truncated
// toward zero at 8 fraction bits, then shifted down (rounding toward minus infinity).
int32_t contribution(double coefficient, int32_t centred)
{
    return static_cast<int32_t>(std::trunc(coefficient * 256.0 * centred + 128.0)) >> 8;
}

// Lane positions and the guard unit above each lane.
constexpr uint32_t blueGuard = 1u << 10;
constexpr uint32_t greenGuard = 1u << 20;
constexpr uint32_t redGuard = 1u << 30;

uint32_t lane(int32_t value, int shift) { return static_cast<uint32_t>(value) << shift; }

} // namespace

std::unique_ptr<ColorTable> ColorTable::create(int32_t matrix, bool fullRange)
{
    std::unique_ptr<ColorTable> table(new (std::nothrow) ColorTable);
    if (table)
        table->build(matrix, fullRange);
    return table;
}

void ColorTable::rebuild(int32_t matrix, bool fullRange)
{
    if (matrix == m_matrix && fullRange == m_fullRange)
        return;
    build(matrix, fullRange);
}

void ColorTable::build(int32_t matrix, bool fullRange)
{
    MatrixWeights weights = weightsOf(matrix);
    double kg = 1.0 - weights.kr - weights.kb;
    double crToR = 2.0 - 2.0 * weights.kr;
    double cbToB = 2.0 - 2.0 * weights.kb;
    double crToG = weights.kr * (2.0 - 2.0 * weights.kr) / kg;
    double cbToG = weights.kb * (2.0 - 2.0 * weights.kb) / kg;
    double yScale = 1.0;
    m_yOffset = 0;
    if (!fullRange) {
        crToR *= studioChromaScale;
        cbToB *= studioChromaScale;
        crToG *= studioChromaScale;
        cbToG *= studioChromaScale;
        yScale = studioLumaScale;
        m_yOffset = 16;
    }
    m_yScale128 = static_cast<int32_t>(yScale * 128 + 0.5);
    m_crToR = static_cast<int32_t>(crToR * 64 + 0.5);
    m_cbToB = static_cast<int32_t>(cbToB * 64 + 0.5);
    m_crToG = static_cast<int32_t>(crToG * 64 + 0.5);
    m_cbToG = static_cast<int32_t>(cbToG * 64 + 0.5);
    m_chromaBias = 128;
    m_matrix = matrix;
    m_fullRange = fullRange;

    for (int32_t sample = 0; sample < 256; ++sample) {
        // Luma is limited to 16..235 in both ranges.
        int32_t luma = std::clamp(sample, 16, 235) - m_yOffset;
        int32_t yv = static_cast<int32_t>(std::trunc(yScale * 256.0 * luma + 128.0)) >> 8;
        m_entries[sample] = lane(yv, 2) | lane(yv, 12) | lane(yv, 22);

        int32_t centred = std::clamp(sample - 128, -112, 112);
        m_entries[256 + sample] = redGuard + lane(contribution(crToR, centred), 22) + greenGuard
            + lane(contribution(-crToG, centred), 12) + blueGuard;
        m_entries[512 + sample] = blueGuard + lane(contribution(cbToB, centred), 2) + greenGuard
            + lane(contribution(-cbToG, centred), 12) + redGuard;
    }
}

uint32_t ColorTable::saturate(uint32_t sum)
{
    // From B to R: a lane that went negative borrowed from the lane above; one guard unit pays the
    // borrow back before that lane is looked at.
    for (int shift = 2; shift <= 22; shift += 10) {
        uint32_t guard = 1u << (shift + 8);
        uint32_t sign = guard << 1;
        uint32_t laneBits = 0x3FFu << shift;
        if (!(sum & guard))
            continue;
        if (sum & sign) {
            sum += guard;
            sum &= ~laneBits;
        } else {
            sum = (sum & ~laneBits) | (0xFFu << shift);
        }
    }
    return sum;
}

namespace {

uint32_t* targetRow(const PixelTarget& target, int32_t row)
{
    int32_t index = target.bottomUp ? static_cast<int32_t>(target.height) - 1 - row : row;
    return reinterpret_cast<uint32_t*>(target.pixels + static_cast<ptrdiff_t>(index) * target.rowBytes);
}

uint32_t applyAlpha(uint32_t colour, uint8_t alpha)
{
    if (!alpha)
        return 0;
    uint32_t r = std::min<uint32_t>((colour >> 16) & 0xFF, alpha);
    uint32_t g = std::min<uint32_t>((colour >> 8) & 0xFF, alpha);
    uint32_t b = std::min<uint32_t>(colour & 0xFF, alpha);
    return static_cast<uint32_t>(alpha) << 24 | r << 16 | g << 8 | b;
}

// The picture converters share one walk: rows in pairs over one chroma row, pixels in pairs
// over one chroma sample; chromaStep is 2 for interleaved (V, U) chroma.
template<bool withAlpha>
void convertPicture(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target, int32_t chromaStep)
{
    for (int32_t row = 0; row < picture.height; ++row) {
        const uint8_t* y = picture.y + static_cast<ptrdiff_t>(row) * picture.lumaStride;
        const uint8_t* u = picture.u + static_cast<ptrdiff_t>(row / 2) * picture.chromaStride;
        const uint8_t* v = picture.v + static_cast<ptrdiff_t>(row / 2) * picture.chromaStride;
        const uint8_t* a = withAlpha ? picture.a + static_cast<ptrdiff_t>(row) * picture.alphaStride : nullptr;
        uint32_t* out = targetRow(target, row);
        int32_t column = 0;
        for (; column + 1 < picture.width; column += 2) {
            uint32_t chroma = table.chroma(*u, *v);
            u += chromaStep;
            v += chromaStep;
            uint32_t first = table.pixel(y[column], chroma);
            uint32_t second = table.pixel(y[column + 1], chroma);
            out[column] = withAlpha ? applyAlpha(first, a[column]) : first;
            out[column + 1] = withAlpha ? applyAlpha(second, a[column + 1]) : second;
        }
        // An odd last column takes the chroma sample of its pair.
        if (column < picture.width) {
            uint32_t colour = table.pixel(y[column], table.chroma(*u, *v));
            out[column] = withAlpha ? applyAlpha(colour, a[column]) : colour;
        }
    }
}

} // namespace

void convertYuv420ToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target)
{
    convertPicture<false>(table, picture, target, 1);
}

void convertYuva420ToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target)
{
    convertPicture<true>(table, picture, target, 1);
}

void convertYuvInterleavedToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target)
{
    convertPicture<false>(table, picture, target, 2);
}

uint32_t convertYuvPixelToArgb(const ColorTable& table, const YuvPicture& picture, int32_t x, int32_t y)
{
    const uint8_t* luma = picture.y + static_cast<ptrdiff_t>(y) * picture.lumaStride;
    ptrdiff_t chromaIndex = static_cast<ptrdiff_t>(y / 2) * picture.chromaStride + x / 2;
    return table.pixel(luma[x], picture.u[chromaIndex], picture.v[chromaIndex]);
}

void convertYuvRunToArgb(const ColorTable& table, const YuvPicture& picture, uint32_t* out, int32_t count, int32_t x,
    int32_t y)
{
    int32_t column = x >> 16;
    int32_t row = y >> 16;
    for (int32_t k = 0; k < count; ++k)
        out[k] = convertYuvPixelToArgb(table, picture, column + k, row);
}

uint16_t packPixel16(uint32_t argb, Pixel16Format format)
{
    uint32_t r = (argb >> 19) & 31;
    uint32_t g = (argb >> 11) & 31;
    uint32_t b = (argb >> 3) & 31;
    if (format == Pixel16Format::RGB555)
        return static_cast<uint16_t>(r << 10 | g << 5 | b);
    return static_cast<uint16_t>(r << 11 | g << 6 | b);
}

uint16_t convertYuvPixelTo16(const ColorTable& table, const YuvPicture& picture, int32_t x, int32_t y,
    Pixel16Format format)
{
    return packPixel16(convertYuvPixelToArgb(table, picture, x, y), format);
}

void convertYuvRunTo16(const ColorTable& table, const YuvPicture& picture, uint16_t* out, int32_t count, int32_t x,
    int32_t y, Pixel16Format format)
{
    int32_t column = x >> 16;
    int32_t row = y >> 16;
    for (int32_t k = 0; k < count; ++k)
        out[k] = convertYuvPixelTo16(table, picture, column + k, row, format);
}

void computeColourMatrix(uint32_t matrixType, bool fullRange, float out[9])
{
    MatrixWeights weights = weightsOf(static_cast<int32_t>(std::min<uint32_t>(matrixType, 4)));
    double kg = 1.0 - weights.kr - weights.kb;
    float ys = fullRange ? 1.0f : 1.1643835f;
    double cs = fullRange ? 1.0 : studioChromaScale;
    float cb = static_cast<float>((2.0 - 2.0 * weights.kb) * cs);
    float cr = static_cast<float>((2.0 - 2.0 * weights.kr) * cs);
    float gb = 0;
    float gr = 0;
    if (kg != 0) {
        gb = static_cast<float>(-weights.kb * cb / kg);
        gr = static_cast<float>(-weights.kr * cr / kg);
    }
    float a[9] = { ys, cb, 0, ys, gb, gr, ys, 0, cr };

    static const float primaries601[9] = { 0.4306f, 0.3415f, 0.1783f, 0.2220f, 0.7066f, 0.0713f, 0.0202f, 0.1296f,
        0.9391f };
    static const float primaries709[9] = { 0.4125f, 0.3576f, 0.1804f, 0.2127f, 0.7152f, 0.0722f, 0.0193f, 0.1192f,
        0.9503f };
    static const float primaries240M[9] = { 0.3936f, 0.3652f, 0.1916f, 0.2124f, 0.7010f, 0.0865f, 0.0187f, 0.1119f,
        0.9582f };
    static const float xyzToRgb[9] = { 3.2405f, -1.5371f, -0.4985f, -0.9683f, 1.8760f, 0.0416f, 0.0556f, -0.2040f,
        1.0572f };
    auto multiply = [&a](const float* p) {
        float product[9];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                product[i * 3 + j] = a[i * 3] * p[j] + a[i * 3 + 1] * p[3 + j] + a[i * 3 + 2] * p[6 + j];
        }
        std::copy(product, product + 9, a);
    };
    if (matrixType == 0)
        multiply(primaries601);
    else if (matrixType == 1)
        multiply(primaries709);
    else if (matrixType <= 3)
        multiply(primaries240M);
    multiply(xyzToRgb);
    std::copy(a, a + 9, out);
}

} // namespace glimt::video
