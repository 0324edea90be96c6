#pragma once

#include "render/software/SpanPixel.h"

#include <cstdint>

namespace glimt::render {

// A fill's blend byte or a blend layer's mode. 0 to 2 all blend normally (0 marks an
// opaque fill that hides what lies under it).
enum BlendMode : uint8_t {
    kBlendOpaque = 0,
    kBlendNormal = 1,
    kBlendLayer = 2,
    kBlendMultiply = 3,
    kBlendScreen = 4,
    kBlendLighten = 5,
    kBlendDarken = 6,
    kBlendDifference = 7,
    kBlendAdd = 8,
    kBlendSubtract = 9,
    kBlendInvert = 10,
    kBlendAlpha = 11,
    kBlendErase = 12,
    kBlendOverlay = 13,
    kBlendHardLight = 14,
    kBlendShader = 15,
};

// A blend shader: runs over a source and a destination and gives the result. Shaders are
// built elsewhere; the compositor only calls them.
class BlendShader {
public:
    virtual ~BlendShader() = default;
    virtual SpanPixel blend(SpanPixel source, SpanPixel destination) = 0;
    // blend over n pixels in place; with singleColour only source[0] is read. Band rasters
    // call it from several threads at once.
    virtual void blendSpan(const SpanPixel* source, SpanPixel* destination, int n, bool singleColour)
    {
        for (int i = 0; i < n; ++i)
            destination[i] = blend(source[singleColour ? 0 : i], destination[i]);
    }
};

// The destination after the source is blended onto it with the mode.
SpanPixel blendPixel(SpanPixel source, SpanPixel destination, uint8_t mode, BlendShader* shader);
// blendPixel over n pixels in place; with singleColour only source[0] is read.
void blendSpan(
    const SpanPixel* source, SpanPixel* destination, int n, uint8_t mode, bool singleColour, BlendShader* shader);
void sourceOverSpan(const SpanPixel* source, SpanPixel* buffer, int n);
void colourOverSpan(SpanPixel colour, SpanPixel* buffer, int n);

} // namespace glimt::render
