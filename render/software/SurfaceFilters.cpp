#include "render/software/SurfaceFilters.h"

#include "foundation/geometry/Geometry.h"
#include "render/software/BlurPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimt::render {

namespace {

// --- The list's bytes

class ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t length)
        : m_bytes(bytes)
        , m_length(length)
    {
    }
    bool failed() const { return m_failed; }
    uint8_t byte()
    {
        if (m_at >= m_length) {
            m_failed = true;
            return 0;
        }
        return m_bytes[m_at++];
    }
    uint32_t word(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint32_t(byte()) << (8 * i);
        return value;
    }
    // Red, green, blue and alpha bytes as 0xAARRGGBB.
    uint32_t colour()
    {
        uint32_t red = byte(), green = byte(), blue = byte(), alpha = byte();
        return alpha << 24 | red << 16 | green << 8 | blue;
    }
    double fixed16() { return int32_t(word(4)) / 65536.0; }
    // Strengths: 8.8 fixed point, unsigned (up to 255).
    int32_t fixed8() { return int32_t(word(2)); }
    float single()
    {
        uint32_t bits = word(4);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_at { 0 };
    bool m_failed { false };
};

class ByteWriter {
public:
    void byte(uint32_t value) { m_bytes.push_back(uint8_t(value)); }
    void word(uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            byte(value >> (8 * i));
    }
    void colour(uint32_t argb)
    {
        byte(argb >> 16);
        byte(argb >> 8);
        byte(argb);
        byte(argb >> 24);
    }
    void fixed16(double value)
    {
        double scaled = std::nearbyint(value * 65536.0);
        word(uint32_t(int32_t(std::isfinite(scaled) ? std::clamp(scaled, -2147483648.0, 2147483647.0) : 0)), 4);
    }
    void fixed8(int32_t value) { word(uint32_t(std::clamp(value, 0, 65535)), 2); }
    void single(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        word(bits, 4);
    }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The blur, angle, distance and strength every shadow-like filter carries, and its flag byte
// (four bits of passes with an on-top flag, five without).
void readShadowSettings(ByteReader& in, FilterRecord& f, bool withAngle, bool withOnTop)
{
    f.blurX = in.fixed16();
    f.blurY = in.fixed16();
    if (withAngle) {
        f.angle = in.fixed16();
        f.distance = in.fixed16();
    } else {
        f.distance = 0;
    }
    f.strength = in.fixed8();
    uint8_t flags = in.byte();
    f.inner = flags & 0x80;
    f.knockout = flags & 0x40;
    f.compositeSource = flags & 0x20;
    f.onTop = withOnTop && (flags & 0x10);
    f.passes = withOnTop ? flags & 0x0F : flags & 0x1F;
}

void writeShadowSettings(ByteWriter& out, const FilterRecord& f, bool withAngle, bool withOnTop)
{
    out.fixed16(f.blurX);
    out.fixed16(f.blurY);
    if (withAngle) {
        out.fixed16(f.angle);
        out.fixed16(f.distance);
    }
    out.fixed8(f.strength);
    uint32_t flags = (f.inner ? 0x80 : 0) | (f.knockout ? 0x40 : 0) | (f.compositeSource ? 0x20 : 0);
    if (withOnTop)
        flags |= (f.onTop ? 0x10 : 0) | uint32_t(std::clamp(f.passes, 0, 15));
    else
        flags |= uint32_t(std::clamp(f.passes, 0, 31));
    out.byte(flags);
}

// --- Pixels: premultiplied 0xAARRGGBB words

uint32_t channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// Blur sizes run from 0 to 255; not a number is 0.
double clampedBlur(double blur)
{
    return std::isnan(blur) ? 0.0 : std::clamp(blur, 0.0, 255.0);
}

// Box blurs of a plane of values (one per pixel, four interleaved planes for colours) in
// place: each pass a horizontal then a vertical box of the blur's width, centred, with
// nothing beyond the edges.
class BoxBlur {
public:
    BoxBlur(double blurX, double blurY, int32_t passes)
        : m_widthX(boxWidth(blurX))
        , m_widthY(boxWidth(blurY))
        , m_passes(std::clamp(passes, 0, 15))
    {
    }
    // How far a pixel spreads on each side.
    int32_t reachX() const { return m_passes * (m_widthX / 2); }
    int32_t reachY() const { return m_passes * (m_widthY / 2); }

    void run(std::vector<uint32_t>& values, int32_t lanes, int32_t width, int32_t height) const
    {
        std::vector<uint32_t> line;
        for (int32_t pass = 0; pass < m_passes; ++pass) {
            if (m_widthX > 1) {
                for (int32_t y = 0; y < height; ++y)
                    blurLine(
                        values.data() + size_t(y) * size_t(width) * size_t(lanes), lanes, lanes, width, m_widthX, line);
            }
            if (m_widthY > 1) {
                for (int32_t x = 0; x < width; ++x)
                    blurLine(values.data() + size_t(x) * size_t(lanes), lanes, size_t(width) * size_t(lanes), height,
                        m_widthY, line);
            }
        }
    }

private:
    static int32_t boxWidth(double blur)
    {
        if (!(blur > 1))
            return 1;
        return int32_t(std::lround(std::min(blur, 255.0)));
    }
    static void blurLine(
        uint32_t* start, int32_t lanes, size_t stride, int32_t count, int32_t width, std::vector<uint32_t>& line)
    {
        int32_t before = width / 2;
        int32_t after = width - 1 - before;
        line.assign(size_t(count) * size_t(lanes), 0);
        for (int32_t lane = 0; lane < lanes; ++lane) {
            uint64_t sum = 0;
            for (int32_t i = 0; i <= after && i < count; ++i)
                sum += start[size_t(i) * stride + size_t(lane)];
            for (int32_t i = 0; i < count; ++i) {
                line[size_t(i) * size_t(lanes) + size_t(lane)]
                    = uint32_t((sum + uint64_t(width) / 2) / uint64_t(width));
                int32_t entering = i + after + 1;
                int32_t leaving = i - before;
                if (entering < count)
                    sum += start[size_t(entering) * stride + size_t(lane)];
                if (leaving >= 0)
                    sum -= start[size_t(leaving) * stride + size_t(lane)];
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            for (int32_t lane = 0; lane < lanes; ++lane)
                start[size_t(i) * stride + size_t(lane)] = line[size_t(i) * size_t(lanes) + size_t(lane)];
        }
    }

    int32_t m_widthX;
    int32_t m_widthY;
    int32_t m_passes;
};

uint32_t* rowOf(uint8_t* pixels, int32_t rowBytes, int32_t y)
{
    return reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(rowBytes));
}

// a over b, premultiplied.
uint32_t over(uint32_t a, uint32_t b)
{
    uint32_t inverse = 255 - channel(a, 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<uint32_t>(255, channel(a, shift) + channel(b, shift) * inverse / 255) << shift;
    return out;
}

uint32_t scaled(uint32_t pixel, uint32_t factor)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (channel(pixel, shift) * factor / 255) << shift;
    return out;
}

// A colour with its alpha scaled by an amount of 0-255, premultiplied.
uint32_t shadeOf(uint32_t colour, uint32_t amount)
{
    uint32_t alpha = amount * (colour >> 24) / 255;
    return alpha << 24 | (channel(colour, 16) * alpha / 255) << 16 | (channel(colour, 8) * alpha / 255) << 8
        | (channel(colour, 0) * alpha / 255);
}

// The offset of a distance along an angle, in whole pixels.
void offsetAlong(double angle, double distance, int32_t& dx, int32_t& dy)
{
    distance = std::isfinite(distance) ? std::clamp(distance, -2048.0, 2048.0) : 0;
    dx = int32_t(std::lround(std::cos(angle) * distance));
    dy = int32_t(std::lround(std::sin(angle) * distance));
}

// Quality box passes over the rows, then the columns, each box sized from its blur to 1/64
// pixel (see BlurPass.h).
class BlurFilter final : public SurfaceFilter {
public:
    explicit BlurFilter(const FilterRecord& record)
        : m_blurX(effectiveBlur(clampedBlur(record.blurX), 1.0))
        , m_blurY(effectiveBlur(clampedBlur(record.blurY), 1.0))
        , m_quality(std::clamp(record.passes, 0, 31))
    {
    }
    int32_t outset() const override { return std::max(extension(m_blurX), extension(m_blurY)); }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        if (m_quality == 0 || (m_blurX <= 1.00001 && m_blurY <= 1.00001))
            return;
        blurPixelsInPlace(pixels, rowBytes, width, height, m_blurX, m_blurY, m_quality);
    }

private:
    // How far the passes spread a pixel on each side.
    int32_t extension(double blur) const
    {
        return int32_t(std::lrint(blur * filterQualityReach(m_quality) + 1)) >> 1;
    }

    double m_blurX;
    double m_blurY;
    int32_t m_quality;
};

// Colour matrices: each straight channel (colour un-premultiplied) becomes a row of the
// matrix times (red, green, blue, alpha) plus the row's offset. A matrix that only scales
// alpha by at most 1 scales the stored bytes with one multiply per channel pair; one whose
// rows keep every sum within 32 bits runs in integers with 11 fraction bits (truncating);
// any other in doubles (rounding to nearest).
class ColorMatrixFilter final : public SurfaceFilter {
public:
    explicit ColorMatrixFilter(const FilterRecord& record)
        : m_matrix(record.matrix)
        , m_route(colorMatrixRouteOf(record.matrix))
    {
        if (m_route == ColorMatrixRoute::Integer) {
            for (size_t i = 0; i < 20; ++i)
                m_integer[i] = int32_t(std::lrintf(m_matrix[i] * 2048));
        }
        uint32_t opaque = 0xFF000000u | offsetByte(4) << 16 | offsetByte(9) << 8 | offsetByte(14);
        m_transparentResult = foundation::scalePixelByAlpha(opaque, offsetByte(19));
    }
    int32_t outset() const override { return 0; }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = rowOf(pixels, rowBytes, y);
            for (int32_t x = 0; x < width; ++x)
                row[x] = map(row[x]);
        }
    }

private:
    uint32_t offsetByte(size_t index) const { return uint32_t(std::clamp(roundedOrZero(m_matrix[index]), 0L, 255L)); }
    static long roundedOrZero(double value) { return std::isnan(value) ? 0 : std::lrint(std::clamp(value, -1e9, 1e9)); }

    uint32_t map(uint32_t stored) const
    {
        if (m_route == ColorMatrixRoute::AlphaOnly) {
            uint32_t f = uint32_t(m_matrix[18] * 256);
            return (((stored & 0x00FF00FFu) * f >> 8) & 0x00FF00FFu) | (((stored >> 8) & 0x00FF00FFu) * f & 0xFF00FF00u);
        }
        if (stored == 0)
            return m_transparentResult;
        uint32_t s = foundation::unpremultiplyPixel(stored);
        int32_t in[4] = { int32_t(channel(s, 16)), int32_t(channel(s, 8)), int32_t(channel(s, 0)), int32_t(channel(s, 24)) };
        uint32_t out[4];
        for (size_t r = 0; r < 4; ++r) {
            if (m_route == ColorMatrixRoute::Integer) {
                const int32_t* k = &m_integer[r * 5];
                int32_t c = k[0] * in[0] + k[1] * in[1] + k[2] * in[2] + k[3] * in[3] + k[4];
                out[r] = c < 0 ? 0 : c < 0x80000 ? uint32_t(c >> 11) : 255;
                continue;
            }
            const float* m = &m_matrix[r * 5];
            double c = double(m[0]) * in[0] + double(m[1]) * in[1] + double(m[2]) * in[2] + double(m[3]) * in[3] + m[4];
            out[r] = uint32_t(std::clamp(roundedOrZero(c), 0L, 255L));
        }
        uint32_t opaque = 0xFF000000u | out[0] << 16 | out[1] << 8 | out[2];
        return out[3] == 255 ? opaque : foundation::scalePixelByAlpha(opaque, out[3]);
    }

    std::array<float, 20> m_matrix;
    ColorMatrixRoute m_route;
    std::array<int32_t, 20> m_integer {};
    uint32_t m_transparentResult { 0 };
};

// The filters that blur the source's alpha and move it along an angle.
class OffsetBlurFilter : public SurfaceFilter {
protected:
    explicit OffsetBlurFilter(const FilterRecord& record)
        : m_record(record)
        , m_blur(record.blurX, record.blurY, record.passes)
    {
        offsetAlong(record.angle, record.distance, m_dx, m_dy);
    }
    // How far the output reaches beyond the source when it shows outside it.
    int32_t reach() const { return std::max(m_blur.reachX() + std::abs(m_dx), m_blur.reachY() + std::abs(m_dy)); }

    FilterRecord m_record;
    BoxBlur m_blur;
    int32_t m_dx { 0 };
    int32_t m_dy { 0 };
};

// The premultiplied lanes (red, green, blue, alpha) as they are.
std::array<float, 4> premultipliedLanes(uint32_t pixel)
{
    return { float(channel(pixel, 16)), float(channel(pixel, 8)), float(channel(pixel, 0)), float(channel(pixel, 24)) };
}

uint32_t premultipliedPixel(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    auto scale = [&](uint32_t value) { return (value * alpha + 127) / 255; };
    return alpha << 24 | scale(red) << 16 | scale(green) << 8 | scale(blue);
}

// A straight 0xAARRGGBB colour, premultiplied.
uint32_t premultipliedColour(uint32_t argb)
{
    return premultipliedPixel(channel(argb, 16), channel(argb, 8), channel(argb, 0), channel(argb, 24));
}

// A gradient filter's colours: 256 premultiplied entries from its stops, the straight
// colours interpolated between ratios, the first and last stops held beyond them.
std::array<uint32_t, 256> gradientRamp(const FilterRecord& f)
{
    std::array<uint32_t, 256> ramp {};
    size_t stops = std::min(f.ratios.size(), f.gradientColours.size());
    if (stops == 0)
        return ramp;
    for (int32_t i = 0; i < 256; ++i) {
        size_t next = 0;
        while (next < stops && f.ratios[next] < i)
            ++next;
        uint32_t colour;
        if (next == 0 || next == stops) {
            colour = f.gradientColours[next == 0 ? 0 : stops - 1];
        } else {
            int32_t from = f.ratios[next - 1], to = f.ratios[next];
            double t = to > from ? double(i - from) / (to - from) : 1.0;
            colour = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                double a = channel(f.gradientColours[next - 1], shift), b = channel(f.gradientColours[next], shift);
                colour |= uint32_t(std::lround(a + (b - a) * t)) << shift;
            }
        }
        ramp[size_t(i)] = premultipliedColour(colour);
    }
    return ramp;
}

// Drop shadows and glows, plain or gradient: the source's alpha (or for inner ones its
// complement) moved by the distance along the angle, blurred, scaled by the strength and
// painted in the colour, or in the gradient's colour at that amount; outer ones go under
// the source, inner ones over it within its alpha, full ones over it everywhere. Knockout
// leaves the source's area out; a filter that does not composite the source shows only
// itself.
class ShadowFilter final : public OffsetBlurFilter {
public:
    explicit ShadowFilter(const FilterRecord& record)
        : OffsetBlurFilter(record)
        , m_gradient(record.kind == FilterKind::GradientGlow)
    {
        if (m_gradient)
            m_ramp = gradientRamp(record);
    }
    int32_t outset() const override { return m_record.inner && !m_record.onTop ? 0 : reach(); }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        bool inner = m_record.inner && !m_record.onTop;
        size_t count = size_t(width) * size_t(height);
        std::vector<uint32_t> shadow(count, 0);
        for (int32_t y = 0; y < height; ++y) {
            int32_t fromY = y - m_dy;
            for (int32_t x = 0; x < width; ++x) {
                int32_t fromX = x - m_dx;
                bool inside = fromX >= 0 && fromY >= 0 && fromX < width && fromY < height;
                uint32_t alpha = inside ? channel(rowOf(pixels, rowBytes, fromY)[fromX], 24) : 0;
                shadow[size_t(y) * size_t(width) + size_t(x)] = inner ? 255 - alpha : alpha;
            }
        }
        m_blur.run(shadow, 1, width, height);
        int32_t strength = std::max(m_record.strength, 0);
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = rowOf(pixels, rowBytes, y);
            for (int32_t x = 0; x < width; ++x) {
                uint32_t source = row[x];
                uint32_t sourceAlpha = channel(source, 24);
                uint32_t amount = std::min<uint32_t>(
                    255, uint32_t(shadow[size_t(y) * size_t(width) + size_t(x)] * uint32_t(strength) / 256));
                uint32_t shade;
                if (m_gradient)
                    shade = inner ? scaled(m_ramp[amount], sourceAlpha) : m_ramp[amount];
                else
                    shade = shadeOf(m_record.colour, inner ? amount * sourceAlpha / 255 : amount);
                row[x] = compose(source, sourceAlpha, shade, inner);
            }
        }
    }

private:
    uint32_t compose(uint32_t source, uint32_t sourceAlpha, uint32_t shade, bool inner) const
    {
        if (m_record.knockout)
            return inner ? shade : scaled(shade, 255 - sourceAlpha);
        if (!m_record.compositeSource)
            return shade;
        return inner || m_record.onTop ? over(shade, source) : over(source, shade);
    }

    bool m_gradient;
    std::array<uint32_t, 256> m_ramp {};
};

// Bevels, plain or gradient: the blurred alpha seen from both sides of the edges along the
// angle; where the light side is stronger the highlight colour shows, where the far side
// is, the shadow colour. A gradient bevel takes its colour from the gradient instead: the
// middle entry where both sides agree, towards the last entry on the lit side and the first
// on the other. Inner bevels stay within the source's alpha, outer ones outside it, full
// ones on both sides.
class BevelFilter final : public OffsetBlurFilter {
public:
    explicit BevelFilter(const FilterRecord& record)
        : OffsetBlurFilter(record)
        , m_gradient(record.kind == FilterKind::GradientBevel)
    {
        if (m_gradient)
            m_ramp = gradientRamp(record);
    }
    int32_t outset() const override { return m_record.inner && !m_record.onTop ? 0 : reach(); }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        std::vector<uint32_t> blurred(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t* row = rowOf(pixels, rowBytes, y);
            for (int32_t x = 0; x < width; ++x)
                blurred[size_t(y) * size_t(width) + size_t(x)] = channel(row[x], 24);
        }
        m_blur.run(blurred, 1, width, height);
        auto at = [&](int32_t x, int32_t y) -> int32_t {
            if (x < 0 || y < 0 || x >= width || y >= height)
                return 0;
            return int32_t(blurred[size_t(y) * size_t(width) + size_t(x)]);
        };
        int32_t strength = std::max(m_record.strength, 0);
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = rowOf(pixels, rowBytes, y);
            for (int32_t x = 0; x < width; ++x) {
                uint32_t source = row[x];
                uint32_t sourceAlpha = channel(source, 24);
                int32_t difference = at(x + m_dx, y + m_dy) - at(x - m_dx, y - m_dy);
                uint32_t amount = std::min<uint32_t>(255, uint32_t(std::abs(difference)) * uint32_t(strength) / 256);
                // A full bevel shows on both sides of the edges.
                uint32_t coverage = m_record.onTop ? 255 : (m_record.inner ? sourceAlpha : 255 - sourceAlpha);
                uint32_t shade;
                if (m_gradient) {
                    uint32_t index = difference > 0 ? 128 + amount * 127 / 255 : 128 - amount * 128 / 255;
                    shade = scaled(m_ramp[index], coverage);
                } else {
                    shade = shadeOf(difference > 0 ? m_record.colour : m_record.shadowColour, amount * coverage / 255);
                }
                if (m_record.knockout)
                    row[x] = shade;
                else if (m_record.inner || m_record.onTop)
                    row[x] = over(shade, source);
                else
                    row[x] = over(source, shade);
            }
        }
    }

private:
    bool m_gradient;
    std::array<uint32_t, 256> m_ramp {};
};

// Straight colour lanes (red, green, blue, alpha) of a premultiplied pixel.
std::array<float, 4> straightLanes(uint32_t pixel)
{
    uint32_t alpha = channel(pixel, 24);
    if (alpha == 0)
        return { 0, 0, 0, 0 };
    auto straight = [&](int shift) { return float(std::min<uint32_t>(255, (channel(pixel, shift) * 255 + alpha / 2) / alpha)); };
    return { straight(16), straight(8), straight(0), float(alpha) };
}

// Convolutions: each output channel is the weighted sum of the channels under the kernel
// (its centre at column matrixX / 2, row matrixY / 2, not mirrored), divided by the
// divisor, plus the bias. Beyond the edges the edge pixels repeat (clamp) or the filter's
// colour shows. Without preserveAlpha all four premultiplied channels are summed (a blur
// keeps its colour at soft edges; colours are held within the alpha); with it the straight
// colours are summed and the source's alpha kept.
class ConvolutionFilter final : public SurfaceFilter {
public:
    explicit ConvolutionFilter(const FilterRecord& record)
        : m_columns(std::clamp(record.matrixX, 0, 15))
        , m_rows(std::clamp(record.matrixY, 0, 15))
        , m_bias(std::isfinite(record.bias) ? record.bias : 0.0f)
        , m_preserveAlpha(record.preserveAlpha)
        , m_clamp(record.clamp)
        , m_colour(record.colour)
    {
        // A divisor of 0 (or not a number) would make every colour infinite: it divides by 1.
        float divisor = std::isfinite(record.divisor) && record.divisor != 0 ? record.divisor : 1.0f;
        for (int32_t row = 0; row < m_rows; ++row) {
            for (int32_t column = 0; column < m_columns; ++column) {
                size_t index = size_t(row) * size_t(m_columns) + size_t(column);
                float weight = index < record.kernel.size() ? record.kernel[index] : 0.0f;
                if (std::isfinite(weight) && weight != 0)
                    m_taps.push_back({ column, row, weight / divisor });
            }
        }
    }
    int32_t outset() const override { return 0; }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        if (width <= 0 || height <= 0 || m_columns == 0 || m_rows == 0)
            return;
        // The straight lanes with a border as wide as the kernel's reach on each side, so
        // that the sums never test an edge.
        int32_t left = m_columns / 2, top = m_rows / 2;
        int32_t paddedWidth = width + m_columns - 1, paddedHeight = height + m_rows - 1;
        std::vector<std::array<float, 4>> lanes(size_t(paddedWidth) * size_t(paddedHeight));
        auto lanesOf = [&](uint32_t pixel) { return m_preserveAlpha ? straightLanes(pixel) : premultipliedLanes(pixel); };
        std::array<float, 4> outside = lanesOf(premultipliedColour(m_colour));
        for (int32_t y = 0; y < paddedHeight; ++y) {
            int32_t fromY = y - top;
            for (int32_t x = 0; x < paddedWidth; ++x) {
                int32_t fromX = x - left;
                bool inside = fromX >= 0 && fromY >= 0 && fromX < width && fromY < height;
                std::array<float, 4>& lane = lanes[size_t(y) * size_t(paddedWidth) + size_t(x)];
                if (inside || m_clamp)
                    lane = lanesOf(rowOf(pixels, rowBytes, std::clamp(fromY, 0, height - 1))[std::clamp(fromX, 0, width - 1)]);
                else
                    lane = outside;
            }
        }
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = rowOf(pixels, rowBytes, y);
            for (int32_t x = 0; x < width; ++x) {
                float sum[4] = { m_bias, m_bias, m_bias, m_bias };
                for (const Tap& tap : m_taps) {
                    const std::array<float, 4>& lane = lanes[size_t(y + tap.row) * size_t(paddedWidth) + size_t(x + tap.column)];
                    for (int i = 0; i < 4; ++i)
                        sum[i] += lane[size_t(i)] * tap.weight;
                }
                auto byte = [](float value) { return uint32_t(std::lround(std::clamp(value, 0.0f, 255.0f))); };
                if (m_preserveAlpha) {
                    row[x] = premultipliedPixel(byte(sum[0]), byte(sum[1]), byte(sum[2]), channel(row[x], 24));
                    continue;
                }
                uint32_t alpha = byte(sum[3]);
                row[x] = alpha << 24 | std::min(byte(sum[0]), alpha) << 16 | std::min(byte(sum[1]), alpha) << 8
                    | std::min(byte(sum[2]), alpha);
            }
        }
    }

private:
    struct Tap {
        int32_t column;
        int32_t row;
        float weight;
    };
    int32_t m_columns;
    int32_t m_rows;
    float m_bias;
    bool m_preserveAlpha;
    bool m_clamp;
    uint32_t m_colour;
    std::vector<Tap> m_taps;
};

// Displacement maps: each pixel is taken from the source moved by the map's pixel over it
// (the map's top-left at the map point): a channel value v moves it by (v - 128) x scale /
// 256 pixels, truncated. Pixels the map does not cover stay where they are; where the
// move leaves the source the mode decides.
class DisplacementMapFilter final : public SurfaceFilter {
public:
    explicit DisplacementMapFilter(const FilterRecord& record)
        : m_record(record)
    {
    }
    int32_t outset() const override { return 0; }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        bitmap::Canvas* map = m_record.map.get();
        if (!map || width <= 0 || height <= 0 || !map->lock(nullptr))
            return;
        std::vector<uint32_t> source(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&source[size_t(y) * size_t(width)], rowOf(pixels, rowBytes, y), size_t(width) * 4);
        std::array<int64_t, 256> movesX = movesOf(m_record.scaleX), movesY = movesOf(m_record.scaleY);
        uint32_t colour = premultipliedColour(m_record.colour);
        int32_t mapWidth = map->width(), mapHeight = map->height();
        bool opaqueMap = map->format() == 1;
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = rowOf(pixels, rowBytes, y);
            int32_t mapY = y - m_record.mapPointY;
            if (mapY < 0 || mapY >= mapHeight)
                continue;
            const uint32_t* mapRow = rowOf(map->getBits(), map->getRowBytes(), mapY);
            for (int32_t x = 0; x < width; ++x) {
                int32_t mapX = x - m_record.mapPointX;
                if (mapX < 0 || mapX >= mapWidth)
                    continue;
                uint32_t mapPixel = opaqueMap ? mapRow[mapX] | 0xFF000000u : mapRow[mapX];
                int32_t valueX = straightChannel(mapPixel, m_record.componentX);
                int32_t valueY = straightChannel(mapPixel, m_record.componentY);
                int64_t fromX = int64_t(x) + (valueX < 0 ? 0 : movesX[size_t(valueX)]);
                int64_t fromY = int64_t(y) + (valueY < 0 ? 0 : movesY[size_t(valueY)]);
                row[x] = sample(source, width, height, fromX, fromY, x, y, colour);
            }
        }
        map->unlock(0);
    }

private:
    // The whole pixels a map pixel moves by along one axis; a channel other than the four
    // single ones does not move.
    // The straight value of one channel of a map pixel; -1 for a channel that is none of the
    // four single ones (it does not move).
    static int32_t straightChannel(uint32_t pixel, uint32_t component)
    {
        uint32_t alpha = channel(pixel, 24);
        int shift;
        switch (component) {
        case kChannelRed:
            shift = 16;
            break;
        case kChannelGreen:
            shift = 8;
            break;
        case kChannelBlue:
            shift = 0;
            break;
        case kChannelAlpha:
            return int32_t(alpha);
        default:
            return -1;
        }
        uint32_t value = channel(pixel, shift);
        if (alpha == 255 || alpha == 0)
            return alpha ? int32_t(value) : 0;
        return int32_t(std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha));
    }
    // The whole pixels each channel value moves by along one axis.
    static std::array<int64_t, 256> movesOf(float scale)
    {
        std::array<int64_t, 256> moves {};
        double factor = std::isfinite(scale) ? scale : 0.0;
        for (int32_t value = 0; value < 256; ++value)
            moves[size_t(value)] = int64_t(std::trunc((double(value) - 128) * factor / 256));
        return moves;
    }
    uint32_t sample(const std::vector<uint32_t>& source, int32_t width, int32_t height, int64_t x, int64_t y,
        int32_t ownX, int32_t ownY, uint32_t colour) const
    {
        bool inside = x >= 0 && y >= 0 && x < width && y < height;
        if (!inside) {
            switch (m_record.mode) {
            case DisplacementMode::Wrap:
                x = ((x % width) + width) % width;
                y = ((y % height) + height) % height;
                break;
            case DisplacementMode::Clamp:
                x = std::clamp<int64_t>(x, 0, width - 1);
                y = std::clamp<int64_t>(y, 0, height - 1);
                break;
            case DisplacementMode::Ignore:
                x = ownX;
                y = ownY;
                break;
            case DisplacementMode::Color:
                return colour;
            }
        }
        return source[size_t(y) * size_t(width) + size_t(x)];
    }

    FilterRecord m_record;
};

// A kind this build does not know leaves its input as it is.
class PassThroughFilter final : public SurfaceFilter {
public:
    int32_t outset() const override { return 0; }
    void apply(uint8_t*, int32_t, int32_t, int32_t) override { }
};

} // namespace

bool readFilterList(const uint8_t* bytes, size_t length, std::vector<FilterRecord>& out)
{
    ByteReader in(bytes, length);
    int count = in.byte();
    for (int i = 0; i < count && !in.failed(); ++i) {
        FilterRecord f;
        uint8_t kind = in.byte();
        if (kind > uint8_t(FilterKind::DisplacementMap))
            return false;
        f.kind = FilterKind(kind);
        switch (f.kind) {
        case FilterKind::DropShadow:
            f.colour = in.colour();
            readShadowSettings(in, f, true, false);
            break;
        case FilterKind::Blur: {
            f.blurX = in.fixed16();
            f.blurY = in.fixed16();
            f.passes = in.byte() >> 3;
            break;
        }
        case FilterKind::Glow:
            f.colour = in.colour();
            readShadowSettings(in, f, false, false);
            break;
        case FilterKind::Bevel:
            f.shadowColour = in.colour();
            f.colour = in.colour();
            readShadowSettings(in, f, true, true);
            break;
        case FilterKind::GradientGlow:
        case FilterKind::GradientBevel: {
            int stops = in.byte();
            for (int s = 0; s < stops; ++s)
                f.gradientColours.push_back(in.colour());
            for (int s = 0; s < stops; ++s)
                f.ratios.push_back(in.byte());
            readShadowSettings(in, f, true, true);
            break;
        }
        case FilterKind::Convolution: {
            f.matrixX = in.byte();
            f.matrixY = in.byte();
            f.divisor = in.single();
            f.bias = in.single();
            for (int32_t k = 0; k < f.matrixX * f.matrixY && !in.failed(); ++k)
                f.kernel.push_back(in.single());
            f.colour = in.colour();
            uint8_t flags = in.byte();
            f.clamp = flags & 0x02;
            f.preserveAlpha = flags & 0x01;
            break;
        }
        case FilterKind::ColorMatrix:
            for (float& value : f.matrix)
                value = in.single();
            break;
        case FilterKind::DisplacementMap: {
            f.mapPointX = int32_t(in.word(4));
            f.mapPointY = int32_t(in.word(4));
            f.componentX = in.byte();
            f.componentY = in.byte();
            f.scaleX = in.single();
            f.scaleY = in.single();
            uint8_t mode = in.byte();
            f.mode = mode <= uint8_t(DisplacementMode::Color) ? DisplacementMode(mode) : DisplacementMode::Wrap;
            f.colour = in.colour();
            break;
        }
        }
        if (in.failed())
            return false;
        out.push_back(std::move(f));
    }
    return !in.failed();
}

std::vector<uint8_t> writeFilterList(const std::vector<FilterRecord>& filters)
{
    ByteWriter out;
    size_t count = std::min<size_t>(filters.size(), 255);
    out.byte(uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        const FilterRecord& f = filters[i];
        out.byte(uint32_t(f.kind));
        switch (f.kind) {
        case FilterKind::DropShadow:
            out.colour(f.colour);
            writeShadowSettings(out, f, true, false);
            break;
        case FilterKind::Blur:
            out.fixed16(f.blurX);
            out.fixed16(f.blurY);
            out.byte(uint32_t(std::clamp(f.passes, 0, 31)) << 3);
            break;
        case FilterKind::Glow:
            out.colour(f.colour);
            writeShadowSettings(out, f, false, false);
            break;
        case FilterKind::Bevel:
            out.colour(f.shadowColour);
            out.colour(f.colour);
            writeShadowSettings(out, f, true, true);
            break;
        case FilterKind::GradientGlow:
        case FilterKind::GradientBevel: {
            size_t stops = std::min<size_t>({ f.gradientColours.size(), f.ratios.size(), 16 });
            out.byte(uint32_t(stops));
            for (size_t s = 0; s < stops; ++s)
                out.colour(f.gradientColours[s]);
            for (size_t s = 0; s < stops; ++s)
                out.byte(f.ratios[s]);
            writeShadowSettings(out, f, true, true);
            break;
        }
        case FilterKind::Convolution: {
            int32_t columns = std::clamp(f.matrixX, 0, 15);
            int32_t rows = std::clamp(f.matrixY, 0, 15);
            out.byte(uint32_t(columns));
            out.byte(uint32_t(rows));
            out.single(f.divisor);
            out.single(f.bias);
            for (int32_t k = 0; k < columns * rows; ++k)
                out.single(size_t(k) < f.kernel.size() ? f.kernel[size_t(k)] : 0.0f);
            out.colour(f.colour);
            out.byte((f.clamp ? 0x02 : 0) | (f.preserveAlpha ? 0x01 : 0));
            break;
        }
        case FilterKind::ColorMatrix:
            for (float value : f.matrix)
                out.single(value);
            break;
        case FilterKind::DisplacementMap:
            out.word(uint32_t(f.mapPointX), 4);
            out.word(uint32_t(f.mapPointY), 4);
            out.byte(f.componentX);
            out.byte(f.componentY);
            out.single(f.scaleX);
            out.single(f.scaleY);
            out.byte(uint32_t(f.mode));
            out.colour(f.colour);
            break;
        }
    }
    return std::move(out.bytes());
}

void attachFilterMaps(std::vector<FilterRecord>& records, const FilterMaps& maps)
{
    size_t next = 0;
    for (FilterRecord& record : records) {
        if (record.kind == FilterKind::DisplacementMap)
            record.map = next < maps.size() ? maps[next++] : nullptr;
    }
}

FilterMaps filterMapsOf(const std::vector<FilterRecord>& records)
{
    FilterMaps maps;
    for (const FilterRecord& record : records) {
        if (record.kind == FilterKind::DisplacementMap)
            maps.push_back(record.map);
    }
    return maps;
}

ColorMatrixRoute colorMatrixRouteOf(const std::array<float, 20>& m)
{
    bool coloursKept = m[0] == 1 && m[6] == 1 && m[12] == 1;
    for (size_t i = 0; i < 15 && coloursKept; ++i) {
        if (i != 0 && i != 6 && i != 12 && m[i] != 0)
            coloursKept = false;
    }
    if (coloursKept && m[15] == 0 && m[16] == 0 && m[17] == 0 && m[19] == 0 && m[18] >= 0 && m[18] <= 1)
        return ColorMatrixRoute::AlphaOnly;
    // Integer sums must stay within 32 bits: every row's positive and negative parts are
    // bounded in 11-bit fixed point.
    for (size_t row = 0; row < 4; ++row) {
        float positive = 0, negative = 0;
        for (size_t i = 0; i < 4; ++i) {
            float value = m[row * 5 + i];
            (value > 0 ? positive : negative) += value;
        }
        float offset = m[row * 5 + 4];
        float p = 2048 * positive + 4 * std::max(offset, 0.0f);
        float n = 2048 * negative + 4 * std::min(offset, 0.0f);
        if (!(p <= 32000) || !(n >= -32000))
            return ColorMatrixRoute::Float;
    }
    return ColorMatrixRoute::Integer;
}

std::unique_ptr<SurfaceFilter> makeSurfaceFilter(const FilterRecord& record)
{
    switch (record.kind) {
    case FilterKind::Blur:
        return std::make_unique<BlurFilter>(record);
    case FilterKind::ColorMatrix:
        return std::make_unique<ColorMatrixFilter>(record);
    case FilterKind::DropShadow:
    case FilterKind::Glow:
    case FilterKind::GradientGlow:
        return std::make_unique<ShadowFilter>(record);
    case FilterKind::Bevel:
    case FilterKind::GradientBevel:
        return std::make_unique<BevelFilter>(record);
    case FilterKind::Convolution:
        return std::make_unique<ConvolutionFilter>(record);
    case FilterKind::DisplacementMap:
        return std::make_unique<DisplacementMapFilter>(record);
    }
    return std::make_unique<PassThroughFilter>();
}

SurfaceFilterChain::SurfaceFilterChain(const std::vector<FilterRecord>& records)
{
    for (const FilterRecord& record : records) {
        m_filters.push_back(makeSurfaceFilter(record));
        m_pointers.push_back(m_filters.back().get());
    }
}

} // namespace glimt::render
