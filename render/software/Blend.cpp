#include "render/software/Blend.h"

#include <algorithm>
#include <cstring>

namespace glimt::render {

namespace {

// The rounding of the overlay and hard-light products.
uint32_t overDivide(uint32_t v)
{
    return (v + ((v + 255) >> 8) + 256) >> 8;
}

uint16_t lane(int32_t v)
{
    return static_cast<uint16_t>(std::clamp(v, 0, 255));
}

// Destination alpha of the separable modes: opaque stays opaque, else source over.
uint16_t alphaRuleA(uint32_t sa, uint32_t da)
{
    if (da == 255)
        return 255;
    return lane(static_cast<int32_t>(sa + divide255(da * (255 - sa))));
}

int32_t blendChannel(uint8_t mode, int32_t sc, int32_t dc, int32_t sa, int32_t da)
{
    switch (mode) {
    case kBlendMultiply:
        return divide255((255 - sa) * dc + (255 - da + dc) * sc);
    case kBlendScreen:
        return divide255(255 * sc + (255 - sc) * dc);
    case kBlendLighten:
        return std::max<int32_t>(sc + divide255((255 - sa) * dc), dc + divide255((255 - da) * sc));
    case kBlendDarken:
        return std::min<int32_t>(sc + divide255((255 - sa) * dc), dc + divide255((255 - da) * sc));
    case kBlendDifference:
        return divide255(255 * (sc + dc) - 2 * std::min(sc * da, dc * sa));
    case kBlendAdd:
        return std::min(255, sc + dc);
    case kBlendSubtract:
        return std::max(0, dc - sc);
    case kBlendInvert:
        return divide255(255 * (dc + sa) - 2 * sa * dc);
    case kBlendOverlay:
    case kBlendHardLight: {
        bool screenSide = mode == kBlendOverlay ? (da >> 1) < dc : (sa >> 1) < sc;
        if (screenSide) {
            // The product can be negative when a lane exceeds its alpha; it is taken as a
            // signed value and the result clamped.
            int64_t product = static_cast<int64_t>(sa - sc) * da + static_cast<int64_t>(2 * sc - sa) * dc;
            if (product < 0)
                return dc + sc;
            return dc + sc - static_cast<int32_t>(overDivide(static_cast<uint32_t>(product)));
        }
        return divide255((255 - sa) * dc + (2 * dc - da + 255) * sc);
    }
    default:
        return dc;
    }
}

} // namespace

SpanPixel blendPixel(SpanPixel s, SpanPixel d, uint8_t mode, BlendShader* shader)
{
    switch (mode) {
    case kBlendOpaque:
    case kBlendNormal:
    case kBlendLayer:
        return sourceOver(s, d);
    case kBlendAlpha:
        return { static_cast<uint16_t>(divide255(d.blue * s.alpha)),
            static_cast<uint16_t>(divide255(d.green * s.alpha)), static_cast<uint16_t>(divide255(d.red * s.alpha)),
            static_cast<uint16_t>(divide255(d.alpha * s.alpha)) };
    case kBlendErase: {
        uint32_t keep = 255 - s.alpha;
        return { static_cast<uint16_t>(divide255(d.blue * keep)), static_cast<uint16_t>(divide255(d.green * keep)),
            static_cast<uint16_t>(divide255(d.red * keep)), static_cast<uint16_t>(divide255(d.alpha * keep)) };
    }
    case kBlendShader:
        if (shader)
            return shader->blend(s, d);
        return { 255, 255, 0, 0 };
    default:
        break;
    }
    if (mode > kBlendShader)
        return sourceOver(s, d);
    SpanPixel out;
    out.blue = lane(blendChannel(mode, s.blue, d.blue, s.alpha, d.alpha));
    out.green = lane(blendChannel(mode, s.green, d.green, s.alpha, d.alpha));
    out.red = lane(blendChannel(mode, s.red, d.red, s.alpha, d.alpha));
    if (mode == kBlendAdd || mode == kBlendSubtract)
        out.alpha = lane(s.alpha + d.alpha);
    else
        out.alpha = alphaRuleA(s.alpha, d.alpha);
    return out;
}

void blendSpan(
    const SpanPixel* source, SpanPixel* destination, int n, uint8_t mode, bool singleColour, BlendShader* shader)
{
    if (mode == kBlendShader) {
        if (shader) {
            shader->blendSpan(source, destination, n, singleColour);
            return;
        }
        // Without a shader the span form falls back to normal blending.
        mode = kBlendNormal;
    }
    for (int i = 0; i < n; ++i)
        destination[i] = blendPixel(source[singleColour ? 0 : i], destination[i], mode, shader);
}

namespace {

// Two pixels in one vector of eight 16-bit lanes.
using PixelPair = uint16_t __attribute__((vector_size(16)));

PixelPair loadPair(const SpanPixel* at)
{
    PixelPair pair;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
}

void storePair(SpanPixel* at, PixelPair pair)
{
    std::memcpy(at, &pair, sizeof pair);
}

// sourceOver on two pixels at once. Every lane of the result keeps only its low byte, and the
// low bytes of the product and the sum depend only on the operands' low 16 bits: products and
// sums that wrap at 16 bits give exactly the bytes sourceOver's 32-bit ones give.
PixelPair sourceOverPair(PixelPair source, PixelPair destination)
{
    PixelPair inverse = 256 - __builtin_shufflevector(source, source, 3, 3, 3, 3, 7, 7, 7, 7);
    return (source + ((destination * inverse) >> 8)) & 0xFF;
}

} // namespace

void sourceOverSpan(const SpanPixel* source, SpanPixel* buffer, int n)
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
        storePair(buffer + i, sourceOverPair(loadPair(source + i), loadPair(buffer + i)));
    for (; i < n; ++i)
        buffer[i] = sourceOver(source[i], buffer[i]);
}

void colourOverSpan(SpanPixel colour, SpanPixel* buffer, int n)
{
    if (colour.alpha == 255) {
        std::fill(buffer, buffer + n, colour);
        return;
    }
    const SpanPixel twice[2] = { colour, colour };
    PixelPair source = loadPair(twice);
    int i = 0;
    for (; i + 2 <= n; i += 2)
        storePair(buffer + i, sourceOverPair(source, loadPair(buffer + i)));
    for (; i < n; ++i)
        buffer[i] = sourceOver(colour, buffer[i]);
}

} // namespace glimt::render
