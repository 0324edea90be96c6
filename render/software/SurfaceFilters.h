#pragma once

#include "bitmap/Canvas.h"
#include "bitmap/ShaderProgram.h"
#include "render/software/RenderNode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::render {

// The kinds of filter a node's filter list holds, numbered as the list's bytes number them.
enum class FilterKind : uint8_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientBevel = 7,
    // Made by scripts only: its map is a bitmap, which a list's bytes cannot carry.
    DisplacementMap = 8,
    // Made by scripts only: a list's bytes cannot carry its program.
    Shader = 10,
};

// Where a displacement reads outside its source: wrap around, take the nearest edge pixel,
// keep the pixel undisplaced, or take the filter's colour.
enum class DisplacementMode : int32_t { Wrap = 0, Clamp = 1, Ignore = 2, Color = 3 };

// The channels a displacement reads from its map, as bitmap data numbers them.
enum DisplacementChannel : uint32_t { kChannelRed = 1, kChannelGreen = 2, kChannelBlue = 4, kChannelAlpha = 8 };

// Filter parameters compare as the values they hold, and not a number is one value: a list
// read again unchanged from the same record is the same list, so the object is not drawn again.
inline bool sameFilterValue(double a, double b)
{
    return a == b || (a != a && b != b);
}

// The parameters of a displacement: the map's pixels (premultiplied, or opaque when format 1),
// where its top-left lies in the source, the channels moving x and y, the scales (pixels per
// full channel swing, clamped to -65535..65535 by the callers), the mode and the colour the
// colour mode shows.
struct DisplacementSettings {
    std::shared_ptr<bitmap::Canvas> map;
    int32_t mapPointX { 0 };
    int32_t mapPointY { 0 };
    uint32_t componentX { 0 };
    uint32_t componentY { 0 };
    float scaleX { 0 };
    float scaleY { 0 };
    DisplacementMode mode { DisplacementMode::Wrap };
    uint32_t color { 0 };

    bool operator==(const DisplacementSettings& o) const
    {
        return map == o.map && mapPointX == o.mapPointX && mapPointY == o.mapPointY && componentX == o.componentX
            && componentY == o.componentY && sameFilterValue(scaleX, o.scaleX) && sameFilterValue(scaleY, o.scaleY)
            && mode == o.mode && color == o.color;
    }
};

// One filter's settings, as scripts set them and as the list's bytes carry them. Colours
// are 0xAARRGGBB; blurs and distance in pixels, the angle in radians, the strength in 8.8
// fixed point; passes is the quality (0 to 15, 0 draws nothing of the blur).
struct FilterRecord {
    FilterKind kind { FilterKind::Blur };
    uint32_t colour { 0xFF000000 };
    // Bevels: the shadow side's colour (colour is the highlight).
    uint32_t shadowColour { 0xFF000000 };
    double blurX { 4 };
    double blurY { 4 };
    double angle { 0.7853981633974483 };
    double distance { 4 };
    int32_t strength { 256 };
    int32_t passes { 1 };
    bool inner { false };
    bool knockout { false };
    // Clear: only the filter's own output is drawn (hideObject).
    bool compositeSource { true };
    // Bevels and gradient filters: drawn on both sides of the edges (the "full" type).
    bool onTop { false };
    // Gradient filters: at most 16 stops.
    std::vector<uint8_t> ratios;
    std::vector<uint32_t> gradientColours;
    // Colour matrix: four rows of five (the last column an offset in 0-255 units).
    std::array<float, 20> matrix { 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 };
    // Convolution.
    int32_t matrixX { 0 };
    int32_t matrixY { 0 };
    std::vector<float> kernel;
    float divisor { 1 };
    float bias { 0 };
    bool preserveAlpha { true };
    bool clamp { true };
    // Displacement map.
    DisplacementSettings displacement;
    // Shader: the program run over every output pixel with the input as texture 1 (none runs
    // nothing), and how far the output reaches beyond the input: left, right, top, bottom.
    std::shared_ptr<const bitmap::ShaderProgram> program;
    std::array<int32_t, 4> extension { 0, 0, 0, 0 };
};

// A list's bytes, as movies carry them in place records: a count, then each filter's kind and
// settings, little-endian, blurs (unsigned), angle and distance in 16.16, strength in 8.8,
// matrices as floats. Only kinds 0 to 7 have records; any other kind byte is skipped alone
// (and still counts). A count larger than the bytes hold ends where they end. False for bytes
// that end inside a record, which is kept completed with zeros; consumed is how many bytes
// were read.
bool readFilterList(
    const uint8_t* bytes, size_t length, std::vector<FilterRecord>& out, size_t* consumed = nullptr);
// The bytes of the filters that have records (displacement and shader filters are left out).
std::vector<uint8_t> writeFilterList(const std::vector<FilterRecord>& filters);

// The offset of a shadow of the distance along the angle (clockwise from +x, y down) at a
// device scale: whole pixels and 1/256 parts, (ix + fx / 256, iy + fy / 256).
struct ShadowOffset {
    int32_t ix;
    int32_t iy;
    int32_t fx;
    int32_t fy;
};
ShadowOffset shadowOffsetOf(double angle, double distance, double scaleX, double scaleY);

// Where the alpha plane of a shadow, glow or bevel lies over an output of width x height:
// over the output's source area (moved back by the offset, or for bevels grown by it on every
// side) with margins for the blur, made taller when too short for the vertical blur. x0, y0 is
// the plane position of the object pixel one left of and one above output pixel (0, 0) moved
// back by the offset; marginX, marginY are the plane's margins. None (false) when the plane
// would be larger than the filter draws: the object is then left as it is.
struct ShadowPlaneLayout {
    int64_t x0;
    int64_t y0;
    int64_t marginX;
    int64_t marginY;
    int64_t width;
    int64_t height;
};
bool shadowPlaneLayoutOf(const ShadowOffset& offset, bool bevel, int64_t width, int64_t height, int64_t blurMarginX,
    int64_t blurMarginY, double blurY, ShadowPlaneLayout& layout);

// The pieces of a displacement's arithmetic that GL shares with the processor's filter: the
// shift of the channel a selector picks in an 0xAARRGGBB word (-1 for a selector that is none
// of the four single channels: that axis does not move); the map point at a device scale, whole
// pixels; a scale as the 1/256 pixels a full channel swing moves by, held to 32 bits; the map
// at the device scale (the map itself at scale 1, else drawn trunc(scale x size + 0.99) a side,
// each pixel the map's pixel under its centre; null when that leaves nothing); a map pixel with
// straight colour (an opaque map's alpha forced), the map locked.
int displacementChannelShift(uint32_t component);
int64_t displacementPointAtScale(int32_t point, double scale);
int64_t displacementFactorOf(double scale);
std::shared_ptr<bitmap::Canvas> displacementMapAtScale(const std::shared_ptr<bitmap::Canvas>& map, FilterScale scale);
uint32_t straightDisplacementMapPixel(const bitmap::Canvas& map, int32_t x, int32_t y);

// How a colour matrix runs: scaling the stored bytes when it only scales alpha by 0 to 1, in
// 11-bit fixed point when every row's sums stay within 32 bits, else in doubles.
enum class ColorMatrixRoute : uint8_t { AlphaOnly, Integer, Float };
ColorMatrixRoute colorMatrixRouteOf(const std::array<float, 20>& matrix);

// The parts of b outside a, at most four: the strips left and right of a at b's full
// height, then above and below a over their common columns. b alone when it does not touch
// a (touching edges count) or is empty. The count.
int rectSubtract(const foundation::SRECT& a, const foundation::SRECT& b, foundation::SRECT out[4]);

// The filter of the settings (a BitmapFilterImpl), for the chain and for the bitmap data's
// filters.
std::unique_ptr<SurfaceFilter> makeSurfaceFilter(const FilterRecord& record);

// A filter applied from a source canvas into a destination as its applyToCanvas does by
// default (the output's buffer filtered in place, its rows cut into bands for the workers
// where the filter allows it, then written). With reaches of 0 or more, only the output
// landing on the destination is made, from a buffer that holds the output that far around
// it: right for a filter whose output pixels depend only on the pixels that near them.
bool applyThroughOutputBuffer(SurfaceFilter& filter, bitmap::Canvas* source, const foundation::SRECT& sourceRect,
    bitmap::Canvas* destination, const foundation::SRECT& destinationRect, const foundation::SRECT& clip,
    FilterScale scale, int64_t reachX, int64_t reachY, bitmap::BandWorkers* workers = nullptr);

// The renderer's chain over a cached node: one rectangle for each filter, its output for the
// rectangle before it (its bounds with that rectangle as source and clip, multiplier 1, at the
// device scale), starting from input; a missing filter passes its input on. Each side moves by at most 1,024
// pixels a filter. A filter whose bounds fail or leave nothing ends the chain: the rectangles
// are those of the filters that run.
std::vector<foundation::SRECT> filterChainStages(
    const std::vector<SurfaceFilter*>& filters, const foundation::SRECT& input, FilterScale scale);

// How far the chain's output reaches past an input of width x height on each side: its cache
// holds the input and every stage.
struct FilterChainReach {
    int64_t left { 0 };
    int64_t right { 0 };
    int64_t top { 0 };
    int64_t bottom { 0 };
};
FilterChainReach filterChainReach(
    const std::vector<SurfaceFilter*>& filters, int32_t width, int32_t height, FilterScale scale);

// The input's place in a cache of width x height made for the chain (the cache less the
// chain's reach); empty when nothing is left.
foundation::SRECT filterChainInput(
    const std::vector<SurfaceFilter*>& filters, int32_t width, int32_t height, FilterScale scale);

// Runs one filter of the chain over its stage of the cache, in place, with the stage before
// as its input (applyInCache); what lies outside the stage is cleared.
void applyFilterStage(SurfaceFilter& filter, uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
    const foundation::SRECT& input, const foundation::SRECT& stage, FilterScale scale, bitmap::BandWorkers* workers);

// The pixel passes of the settings, which the filter classes run, at a device scale: blurs
// of b pixels run as max((b - 1) x scale + 1, 1), distances and displacements scale, a
// displacement's map is resampled to the scaled size.
std::unique_ptr<SurfaceFilter> makeFilterPass(const FilterRecord& record, FilterScale scale = {});

// A gradient filter's 256 premultiplied colours from its stops: the straight colours
// interpolated between ratios, the first and last stops held beyond them.
std::array<uint32_t, 256> gradientFilterRamp(const FilterRecord& stops);

} // namespace glimt::render
