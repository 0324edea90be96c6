#include "render/software/BlurPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace glimt::render {

namespace {

int32_t log2IfPowerOfTwo(uint32_t value)
{
    if (value < 2 || (value & (value - 1)))
        return 0;
    int32_t shift = 0;
    while ((1u << shift) != value)
        ++shift;
    return shift;
}

// A premultiplied pixel spread into four 16-bit lanes of one 64-bit word (blue, red, green,
// alpha from the bottom), so that one multiply-add serves all four channel sums. Every lane
// sum stays below 65536, so the lanes never carry into each other.
uint64_t spreadPixel(uint32_t pixel)
{
    return uint64_t(pixel & 0x00FF00FFu) | uint64_t(pixel & 0xFF00FF00u) << 24;
}

uint32_t pixelMean(uint64_t sums, const BlurPass& pass)
{
    uint32_t alpha = uint32_t(sums >> 48);
    if (alpha == 0)
        return 0;
    uint32_t blue = uint32_t(sums) & 0xFFFF, red = uint32_t(sums >> 16) & 0xFFFF;
    uint32_t green = uint32_t(sums >> 32) & 0xFFFF;
    if (pass.totalShift) {
        int32_t t = pass.totalShift;
        return (alpha >> t) << 24 | (red >> t) << 16 | (green >> t) << 8 | (blue >> t);
    }
    uint32_t k = pass.reciprocal24;
    return ((alpha * k) & 0xFF000000u) | (((red * k) >> 8) & 0x00FF0000u) | (((green * k) >> 16) & 0x0000FF00u)
        | ((blue * k) >> 24);
}

uint32_t byteMean(uint32_t sum, const BlurPass& pass)
{
    if (pass.totalShift)
        return sum >> pass.totalShift;
    return (sum * pass.reciprocal24) >> 24;
}

// One sliding-window pass over a row of n values: each output is the sum of the window
// around it, the row's end values repeated beyond its ends. Sums are linear in the values,
// so the lanes of a spread pixel are carried through unsigned wrap-around exactly.
template <typename Sum, typename Load, typename Store>
void boxPass(const BlurPass& pass, int32_t n, Load load, Store store)
{
    Sum sub = Sum(1) << pass.subShift;
    Sum f = Sum(uint32_t(pass.endWeight));
    Sum complement = Sum(uint32_t(pass.complement));
    int32_t r = pass.radius;
    Sum first = load(0);
    Sum window = first * Sum(uint32_t(pass.initialWeight));
    for (int32_t k = 1; k < r; ++k)
        window += (load(k) - first) * sub;
    int32_t out = 0;
    for (int32_t k = 0; k < r; ++k) {
        Sum entering = load(r + k);
        store(out++, window - first * complement + entering * f);
        window += (entering - first) * sub;
    }
    for (int32_t i = 0; i < pass.middleCount; ++i) {
        Sum leaving = load(i), entering = load(i + 2 * r);
        store(out++, window - leaving * complement + entering * f);
        window += (entering - leaving) * sub;
    }
    Sum last = load(n - 1);
    for (int32_t i = pass.middleCount; out < n; ++i) {
        Sum leaving = load(i);
        store(out++, window - leaving * complement + last * f);
        window += (last - leaving) * sub;
    }
}

// The quality passes over each row, the intermediate ones into two row buffers, the last
// into a block of rows written out as destination columns. Unit is the type of one value (a
// pixel word or a byte).
template <typename Unit, typename Sum, typename Spread, typename Mean>
void axisPasses(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination, ptrdiff_t destinationStride,
    int32_t n, int32_t rows, int32_t quality, double blur, Spread spread, Mean mean)
{
    if (n <= 0 || rows <= 0)
        return;
    BlurPass pass;
    if (!computeBlurPass(n, blur, pass)) {
        for (int32_t j = 0; j < rows; ++j) {
            const uint8_t* row = source + j * sourceStride;
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(destination + ptrdiff_t(j) * ptrdiff_t(sizeof(Unit)) + i * destinationStride,
                    row + ptrdiff_t(i) * ptrdiff_t(sizeof(Unit)), sizeof(Unit));
        }
        return;
    }
    if (quality < 1)
        return;
    // Rows are blurred a block at a time into a block of rows, which is then written out as
    // columns: each destination row then takes kBlock neighbouring units at once rather than
    // one unit per cache line.
    constexpr int32_t kBlock = 8;
    std::unique_ptr<Unit[]> buffers(new (std::nothrow) Unit[size_t(n) * (2 + kBlock)]);
    if (!buffers)
        return;
    Unit* buffer[2] = { buffers.get(), buffers.get() + n };
    Unit* block = buffers.get() + 2 * size_t(n);
    for (int32_t first = 0; first < rows; first += kBlock) {
        int32_t count = std::min(kBlock, rows - first);
        for (int32_t b = 0; b < count; ++b) {
            const uint8_t* from = source + ptrdiff_t(first + b) * sourceStride;
            for (int32_t k = 0; k < quality; ++k) {
                auto load = [&](int32_t i) {
                    Unit value;
                    std::memcpy(&value, from + ptrdiff_t(i) * ptrdiff_t(sizeof(Unit)), sizeof(Unit));
                    return spread(value);
                };
                Unit* into = k + 1 == quality ? block + size_t(b) * size_t(n) : buffer[k & 1];
                boxPass<Sum>(pass, n, load, [&](int32_t i, Sum sums) { into[i] = mean(sums, pass); });
                from = reinterpret_cast<const uint8_t*>(into);
            }
        }
        uint8_t* columns = destination + ptrdiff_t(first) * ptrdiff_t(sizeof(Unit));
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* out = columns + i * destinationStride;
            for (int32_t b = 0; b < count; ++b)
                std::memcpy(out + ptrdiff_t(b) * ptrdiff_t(sizeof(Unit)), &block[size_t(b) * size_t(n) + size_t(i)],
                    sizeof(Unit));
        }
    }
}

} // namespace

bool computeBlurPass(int32_t n, double blur, BlurPass& out)
{
    double b = std::min(blur, 254.0);
    b = std::min(b, n * 0.5);
    // Not a number also needs no blur.
    if (!(b > 1.0))
        return false;
    int32_t s = b < 2 ? 6 : b < 4 ? 5 : b < 8 ? 4 : b < 16 ? 3 : b < 32 ? 2 : b < 64 ? 1 : 0;
    uint32_t sub = 1u << s;
    double h = b * 0.5 - 0.5;
    uint32_t whole = uint32_t(h);
    uint32_t f = uint32_t(h * sub - double(whole) * sub);
    uint32_t total = sub + whole * sub * 2 + f * 2;
    out.subShift = s;
    out.endWeight = int32_t(f);
    out.complement = int32_t(sub - f);
    out.radius = int32_t(whole + 1);
    out.reach = 2 * out.radius;
    double q = 65536.0 / total;
    out.reciprocalInteger = int32_t(q);
    out.reciprocalFraction = int32_t((q - std::floor(q)) * 65536 + 1.0);
    out.reciprocal24 = uint32_t(16777216.0 / total) + 1;
    out.totalShift = log2IfPowerOfTwo(total);
    out.endShift = log2IfPowerOfTwo(f);
    out.complementShift = log2IfPowerOfTwo(sub - f);
    // Shifting is only exact when both end weights shift alike.
    if (out.totalShift && out.endShift != out.complementShift)
        out.totalShift = 0;
    out.initialWeight = int32_t(sub * (2 * whole + 2));
    out.middleCount = n - out.reach;
    return true;
}

void blurAxisPass(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination, ptrdiff_t destinationStride,
    int32_t n, int32_t rows, int32_t quality, double blur)
{
    axisPasses<uint32_t, uint64_t>(
        source, sourceStride, destination, destinationStride, n, rows, quality, blur,
        // Lambdas rather than the functions themselves, so that the passes inline them.
        [](uint32_t pixel) { return spreadPixel(pixel); },
        [](uint64_t sums, const BlurPass& pass) { return pixelMean(sums, pass); });
}

void blurAlphaPass(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination, ptrdiff_t destinationStride,
    int32_t n, int32_t rows, int32_t quality, double blur)
{
    axisPasses<uint8_t, uint32_t>(
        source, sourceStride, destination, destinationStride, n, rows, quality, blur,
        [](uint8_t value) { return uint32_t(value); },
        [](uint32_t sum, const BlurPass& pass) { return uint8_t(byteMean(sum, pass)); });
}

double effectiveBlur(double blur, double scale)
{
    return std::max((blur - 1) * scale + 1, 1.0);
}

float filterQualityReach(int32_t quality)
{
    static const float reaches[] = { 0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f };
    if (quality < 0)
        return 0.0f;
    if (quality <= 10)
        return reaches[quality];
    return float(quality / 2);
}

bool blurPixelsInPlace(
    uint8_t* pixels, ptrdiff_t rowBytes, int32_t width, int32_t height, double blurX, double blurY, int32_t quality)
{
    if (width <= 0 || height <= 0 || quality < 1)
        return true;
    std::unique_ptr<uint32_t[]> temporary(new (std::nothrow) uint32_t[size_t(width) * size_t(height)]);
    if (!temporary)
        return false;
    uint8_t* columns = reinterpret_cast<uint8_t*>(temporary.get());
    ptrdiff_t columnBytes = ptrdiff_t(height) * 4;
    blurAxisPass(pixels, rowBytes, columns, columnBytes, width, height, quality, blurX);
    blurAxisPass(columns, columnBytes, pixels, rowBytes, height, width, quality, blurY);
    return true;
}

} // namespace glimt::render
