#include "render/gpu/GPUFilterChain.h"

#include "render/gpu/SharedGLSLProgram.h"
#include "bitmap/ShaderGLSL.h"
#include "bitmap/ShaderProgram.h"
#include "foundation/geometry/Geometry.h"
#include "render/software/BitmapFilterImpl.h"
#include "render/software/BlurPass.h"
#include "render/software/SurfaceFilters.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace glimt::render {

// What the filter programs share after their version line: the precisions, then the words they
// compute in (a texel's bytes blue, green, red, alpha as an 0xAARRGGBB word and back), each
// channel of a word scaled by alpha / 255 rounded as the processor scales it, and a word
// un-premultiplied with the processor's reciprocals (floor(65280 / alpha)).
const char* const kGPUFilterWordFunctions = R"(
precision highp float;
precision highp int;

uint wordAt(highp sampler2D texture, ivec2 at)
{
    uvec4 c = uvec4(floor(texelFetch(texture, at, 0) * 255.0 + 0.5));
    return c.a << 24 | c.b << 16 | c.g << 8 | c.r;
}

vec4 texelOf(uint word)
{
    return vec4(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u), float(word >> 24)) / 255.0;
}

uint scaleByAlpha(uint pixel, uint alpha)
{
    uint scaled = 0u;
    for (uint shift = 0u; shift < 32u; shift += 8u) {
        uint t = ((pixel >> shift) & 255u) * alpha;
        scaled |= ((t + ((t + 127u) >> 8) + 128u) >> 8) << shift;
    }
    return scaled;
}

uint unpremultiplied(uint pixel)
{
    uint alpha = pixel >> 24;
    if (pixel == 0u || alpha == 255u)
        return pixel;
    uint reciprocal = alpha == 0u ? 0u : 65280u / alpha;
    uint straight = pixel & 0xFF000000u;
    for (uint shift = 0u; shift < 24u; shift += 8u)
        straight |= min((reciprocal * ((pixel >> shift) & 255u) + 127u) >> 8, 255u) << shift;
    return straight;
}
)";

namespace {

// A filter program's stage: the version line, the shared functions, then the stage's own text.
std::string gpuFilterStageSource(const char* version, const char* body)
{
    return std::string("#version ") + version + "\n" + kGPUFilterWordFunctions + body;
}

// A colour matrix over the stage, zero outside it, word for word as the processor's filter:
// alpha alone scaled on the stored bytes (route 0), or each channel un-premultiplied by the
// reciprocal table, multiplied in 11-bit fixed point, truncated, clamped and premultiplied
// again (route 1). Texels hold the words' bytes: blue, green, red, alpha.
const char* const kColourMatrixFragmentSource = R"(
uniform highp sampler2D source;
uniform ivec4 stage;
uniform int route;
uniform uint alphaFactor;
uniform int matrix[20];
uniform uint transparentResult;
out vec4 result;

uint mapped(uint stored)
{
    if (route == 0)
        return (((stored & 0x00FF00FFu) * alphaFactor >> 8) & 0x00FF00FFu)
            | (((stored >> 8) & 0x00FF00FFu) * alphaFactor & 0xFF00FF00u);
    if (stored == 0u)
        return transparentResult;
    uint straight = unpremultiplied(stored);
    int channels[4] = int[4](int((straight >> 16) & 255u), int((straight >> 8) & 255u), int(straight & 255u),
        int(straight >> 24));
    uint rows[4];
    for (int r = 0; r < 4; ++r) {
        int c = matrix[r * 5] * channels[0] + matrix[r * 5 + 1] * channels[1] + matrix[r * 5 + 2] * channels[2]
            + matrix[r * 5 + 3] * channels[3] + matrix[r * 5 + 4];
        rows[r] = c < 0 ? 0u : c < 0x80000 ? uint(c >> 11) : 255u;
    }
    uint opaque = 0xFF000000u | rows[0] << 16 | rows[1] << 8 | rows[2];
    return rows[3] == 255u ? opaque : scaleByAlpha(opaque, rows[3]);
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    uint word = 0u;
    if (at.x >= stage.x && at.y >= stage.y && at.x < stage.z && at.y < stage.w)
        word = mapped(wordAt(source, at));
    result = texelOf(word);
}
)";

// One box pass along an axis, as the processor's blur runs it (BlurPass): each output channel
// sums the window of 2 x whole + 1 pixels at weight sub and the pixel beyond each end at the
// end weight, the run's end pixels repeated beyond its ends, and takes the mean by a shift
// or by the 24-bit reciprocal; a window of no alpha gives a transparent pixel. Outside keep
// the output is cleared; copyOnly passes the pixels inside keep on unchanged.
const char* const kBoxPassFragmentSource = R"(
uniform highp sampler2D source;
uniform ivec4 run;
uniform ivec4 keep;
uniform ivec2 axis;
uniform int whole;
uniform uint sub;
uniform uint endWeight;
uniform uint totalShift;
uniform uint reciprocal;
uniform bool copyOnly;
out vec4 result;

uvec4 texelAlong(ivec2 at, int offset)
{
    ivec2 p = clamp(at + axis * offset, run.xy, run.zw - 1);
    return uvec4(floor(texelFetch(source, p, 0) * 255.0 + 0.5));
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    result = vec4(0.0);
    if (any(lessThan(at, keep.xy)) || any(greaterThanEqual(at, keep.zw)))
        return;
    if (copyOnly) {
        result = texelFetch(source, at, 0);
        return;
    }
    uvec4 sums = uvec4(0u);
    for (int k = -whole; k <= whole; ++k)
        sums += texelAlong(at, k);
    sums = sums * sub + (texelAlong(at, -whole - 1) + texelAlong(at, whole + 1)) * endWeight;
    if (sums.a == 0u)
        return;
    uvec4 means = totalShift != 0u ? sums >> totalShift : (sums * reciprocal) >> 24u;
    result = vec4(means) / 255.0;
}
)";

// The shadow family's plane: the object's alpha (its complement when inverted) where the plane
// covers the object, the plane's margins clear (or opaque when inverted), in the alpha byte.
const char* const kShadowPlaneFragmentSource = R"(
uniform highp sampler2D source;
// The run's corner in the texture, then the plane's first pixel relative to the run, then the
// run's size.
uniform ivec4 object[2];
uniform bool invert;
out vec4 result;

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy) + object[0].zw;
    float alpha = 0.0;
    if (all(greaterThanEqual(at, ivec2(0))) && all(lessThan(at, object[1].xy)))
        alpha = texelFetch(source, at + object[0].xy, 0).a;
    result = vec4(0.0, 0.0, 0.0, invert ? 1.0 - alpha : alpha);
}
)";

// The shadow family's output: the blurred plane sampled at the offset with the processor's
// bilinear weights (both ways for bevels, the difference choosing highlight or shadow), made a
// colour (a strength-scaled colour or the gradient's ramp) and composited with the object as
// the inner, knockout, hideObject and full settings ask, word for word. Outside area the
// output is cleared.
const char* const kShadowCompositeFragmentSource = R"(
uniform highp sampler2D source;
uniform highp sampler2D plane;
uniform ivec4 area;
uniform ivec4 run;
// The plane position of the output's first pixel, then the plane's size.
uniform ivec4 origin;
// The offset's whole pixels (ix, iy).
uniform ivec2 offset;
// wa, wb, wc, wd.
uniform ivec4 weights;
// 0: one colour; 1: one colour each side (bevel); 2: gradient glow; 3: gradient bevel.
uniform int kind;
uniform int strength;
uniform uvec2 colours;
// inner, knockout, compositeSource, onTop.
uniform bvec4 flags;
uniform bool twoColour;
uniform uvec4 ramp[64];
out vec4 result;

int planeAt(int x, int y)
{
    return int(floor(texelFetch(plane, ivec2(x, y), 0).a * 255.0 + 0.5));
}

int sampleAt(int x, int y, int w00, int w10, int w01, int w11)
{
    if (x < 0 || y < 0 || x + 1 >= origin.z || y + 1 >= origin.w)
        return 0;
    int a = planeAt(x, y), b = planeAt(x + 1, y), c = planeAt(x, y + 1), d = planeAt(x + 1, y + 1);
    if (a == b && a == c && a == d)
        return a;
    return (w00 * a + w10 * b + w01 * c + w11 * d) >> 8;
}

uint effectOver(uint e, uint d)
{
    uint keep = 256u - (e >> 24);
    uint low = ((d & 0x00FF00FFu) * keep >> 8) & 0x00FF00FFu;
    uint high = ((d >> 8) & 0x00FF00FFu) * keep & 0xFF00FF00u;
    return (low | high) + e;
}

uint rampAt(int index)
{
    return ramp[index >> 2][index & 3];
}

uint effectColour(int v)
{
    if (kind == 2)
        return rampAt(clamp((strength * v) >> 8, 0, 255));
    if (kind == 3) {
        int t = ((strength * v) >> 8) + 256;
        return rampAt(t < 0 ? 0 : clamp(t / 2, 0, 255));
    }
    if (v >= 0)
        return scaleByAlpha(colours.x, uint(min((strength * v) >> 8, 255)));
    return scaleByAlpha(colours.y, uint(min((strength * -v) >> 8, 255)));
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    result = vec4(0.0);
    if (any(lessThan(at, area.xy)) || any(greaterThanEqual(at, area.zw)))
        return;
    bool inner = flags.x, knockout = flags.y, compositeSource = flags.z, onTop = flags.w;
    uint o = wordAt(source, at);
    int x = origin.x + at.x - run.x, y = origin.y + at.y - run.y;
    int v;
    if (kind == 0 || kind == 2) {
        v = sampleAt(x, y, weights.x, weights.y, weights.z, weights.w);
    } else {
        int s1 = sampleAt(x + offset.x + abs(offset.x) + 1, y + offset.y + abs(offset.y) + 1, weights.w, weights.z,
            weights.y, weights.x);
        int s2 = sampleAt(x + abs(offset.x) - offset.x, y + abs(offset.y) - offset.y, weights.x, weights.y, weights.z,
            weights.w);
        v = s1 - s2;
    }
    uint e = effectColour(v);
    uint word;
    if (!inner && !knockout)
        word = twoColour && onTop ? effectOver(e, o) : e;
    else if (!inner)
        word = twoColour && onTop ? e : scaleByAlpha(e, 255u - (o >> 24));
    else if (!compositeSource || knockout)
        word = scaleByAlpha(e, o >> 24);
    else if ((o >> 24) == 255u)
        word = effectOver(e, o);
    else
        word = scaleByAlpha(effectOver(e, unpremultiplied(o) | 0xFF000000u), o >> 24);
    // The object on top of its outer shadow or glow.
    if (!knockout && !inner && compositeSource && !onTop)
        word = effectOver(o, word);
    result = texelOf(word);
}
)";

// A convolution over the run, as the processor's filter sums it: each tap (column, row and
// weight, in the processor's order, from a float texture of 256 taps a row) reads the straight
// channels of the pixel at its place less the kernel's centre, an edge pixel of the run
// repeated beyond it (clampEdges) or the filter's straight colour; the sums in single precision,
// one product and one addition at a time (the sums are precise, so GL fuses no multiply-add,
// which needs GL ES 3.2), then bias + reciprocal x sum rounded half to even and saturated. The
// alpha is the centre's (preserveAlpha) or its own sum. Outside area the output is cleared.
const char* const kConvolutionFragmentSource = R"(
uniform highp sampler2D source;
uniform highp sampler2D taps;
uniform int tapCount;
uniform ivec4 area;
uniform ivec4 run;
uniform ivec2 centre;
uniform bool clampEdges;
uniform uint colour;
uniform float bias;
uniform float reciprocal;
uniform bool preserveAlpha;
out vec4 result;

uint straightAt(ivec2 at)
{
    bool inside = all(greaterThanEqual(at, run.xy)) && all(lessThan(at, run.zw));
    if (!inside && !clampEdges)
        return colour;
    return unpremultiplied(wordAt(source, clamp(at, run.xy, run.zw - 1)));
}

uint byteOf(float value)
{
    if (!(value > 0.0))
        return 0u;
    return value >= 255.0 ? 255u : uint(clamp(roundEven(value), 0.0, 255.0));
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    result = vec4(0.0);
    if (any(lessThan(at, area.xy)) || any(greaterThanEqual(at, area.zw)))
        return;
    precise vec4 sums = vec4(0.0);
    for (int i = 0; i < tapCount; ++i) {
        vec4 tap = texelFetch(taps, ivec2(i & 255, i >> 8), 0);
        uint p = straightAt(at + ivec2(tap.xy) - centre);
        precise vec4 products = tap.z * vec4(float((p >> 16) & 255u), float((p >> 8) & 255u), float(p & 255u),
            float(p >> 24));
        sums = sums + products;
    }
    precise vec4 scaled = reciprocal * sums;
    precise vec4 values = bias + scaled;
    uint opaque = 0xFF000000u | byteOf(values.x) << 16 | byteOf(values.y) << 8 | byteOf(values.z);
    uint alpha = preserveAlpha ? straightAt(at) >> 24 : byteOf(values.w);
    uint word = alpha == 255u ? opaque : scaleByAlpha(opaque, alpha);
    result = texelOf(word);
}
)";

// A displacement over the run, as the processor's filter moves its pixels: the output starts as
// the run's pixels (in the colour mode the colour outside the input), and each pixel under the
// map (straight words, its top-left at mapCorner) is taken from the input moved by its channels'
// distances from 128 times the factors, in 1/256 pixels: the whole part picks the input's pixel
// (wrapped, clamped, kept or coloured beyond the input as the mode says; 0 where the run holds
// none of it), the fraction mixing it with its right, lower and lower-right neighbours.
const char* const kDisplacementFragmentSource = R"(
uniform highp sampler2D source;
uniform highp usampler2D map;
uniform ivec4 area;
// The input (the clip its moves read): its corner and size.
uniform ivec4 clipRect;
// What the run holds of the input, from the input's corner.
uniform ivec4 held;
// The map's corner in the texture, and its size.
uniform ivec4 mapPlace;
// The factors' high 24 bits and low bytes (kx >> 8, kx & 255, ky >> 8, ky & 255), and the
// channels' shifts (-1 moves nothing).
uniform ivec4 factors;
uniform ivec2 shifts;
// 0 wrap, 1 clamp, 2 ignore, 3 colour.
uniform int mode;
uniform uint colour;
out vec4 result;

int wrapped(int v, int size)
{
    if (v >= 0)
        return v % size;
    int r = (-v) % size;
    return r == 0 ? 0 : size - r;
}

uint fetch(int x, int y)
{
    if (mode == 0) {
        x = wrapped(x, clipRect.z);
        y = wrapped(y, clipRect.w);
    } else if (mode == 3) {
        if (x < 0 || y < 0 || x >= clipRect.z || y >= clipRect.w)
            return colour;
    } else {
        x = clamp(x, 0, clipRect.z - 1);
        y = clamp(y, 0, clipRect.w - 1);
    }
    if (x < held.x || x >= held.z || y < held.y || y >= held.w)
        return 0u;
    return wordAt(source, clipRect.xy + ivec2(x, y));
}

// ((v - 128) x factor) >> 8 for a factor of any 32-bit value: its high 24 bits and low byte
// apart, so that no product leaves 32 bits.
int moveOf(uint m, int shift, int high, int low)
{
    if (shift < 0)
        return 0;
    int v = int((m >> uint(shift)) & 255u) - 128;
    return v * high + ((v * low) >> 8);
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    result = vec4(0.0);
    if (any(lessThan(at, area.xy)) || any(greaterThanEqual(at, area.zw)))
        return;
    ivec2 fromInput = at - clipRect.xy;
    uint word;
    if (mode == 3 && (any(lessThan(fromInput, ivec2(0))) || any(greaterThanEqual(fromInput, clipRect.zw))))
        word = colour;
    else
        word = wordAt(source, at);
    ivec2 onMap = at - mapPlace.xy;
    if (all(greaterThanEqual(onMap, ivec2(0))) && all(lessThan(onMap, mapPlace.zw))) {
        uint m = texelFetch(map, onMap, 0).r;
        int dx = moveOf(m, shifts.x, factors.x, factors.y), dy = moveOf(m, shifts.y, factors.z, factors.w);
        int fromX = fromInput.x + (dx >> 8), fromY = fromInput.y + (dy >> 8);
        if (mode == 2) {
            if (fromX < 0 || fromX >= clipRect.z)
                fromX = fromInput.x;
            if (fromY < 0 || fromY >= clipRect.w)
                fromY = fromInput.y;
        }
        uint fx = uint(dx & 255), fy = uint(dy & 255);
        uint p00 = fetch(fromX, fromY);
        if (fx == 0u && fy == 0u) {
            word = p00;
        } else {
            uint p10 = fetch(fromX + 1, fromY), p01 = fetch(fromX, fromY + 1), p11 = fetch(fromX + 1, fromY + 1);
            uint w00 = ((256u - fy) * (256u - fx)) >> 8, w10 = ((256u - fy) * fx) >> 8;
            uint w01 = (fy * (256u - fx)) >> 8, w11 = (fy * fx) >> 8;
            word = 0u;
            for (uint shift = 0u; shift < 32u; shift += 8u) {
                uint c = w00 * ((p00 >> shift) & 255u) + w10 * ((p10 >> shift) & 255u)
                    + w01 * ((p01 >> shift) & 255u) + w11 * ((p11 >> shift) & 255u);
                word |= ((c >> 8) & 255u) << shift;
            }
        }
    }
    result = texelOf(word);
}
)";

// A convolution as GL runs it: the kernel's taps in the processor's order (row by row, zero
// and non-finite weights left out), as column, row, weight and a spare, with the reciprocal of
// the divisor and the bias less 0.499 as the processor computes them.
struct GPUConvolutionKernel {
    int32_t columns { 0 };
    int32_t rows { 0 };
    std::vector<float> taps;
    float reciprocal { 1 };
    float bias { -0.499f };
};

// The largest magnitude a convolution's products and sums may reach in GL, and the smallest
// weight: within these no sum is infinite or leaves the normal floats (GL flushes those that
// are smaller to zero where the processor keeps them), so GL's sums are the processor's.
constexpr float kGPUConvolutionLargest = 0x1p100f;
constexpr float kGPUConvolutionSmallestWeight = 0x1p-100f;

bool gpuConvolutionKernelOf(const FilterRecord& record, GPUConvolutionKernel& kernel)
{
    constexpr int32_t kSideLimit = 255;
    kernel.columns = std::clamp(record.matrixX, 0, kSideLimit);
    kernel.rows = std::clamp(record.matrixY, 0, kSideLimit);
    kernel.reciprocal = std::isfinite(record.divisor) && record.divisor != 0 ? 1.0f / record.divisor : 1.0f;
    kernel.bias = std::isfinite(record.bias) ? record.bias - 0.499f : -0.499f;
    kernel.taps.clear();
    double reach = 0;
    for (int32_t row = 0; row < kernel.rows; ++row) {
        for (int32_t column = 0; column < kernel.columns; ++column) {
            const size_t index = size_t(row) * size_t(kernel.columns) + size_t(column);
            const float weight = index < record.kernel.size() ? record.kernel[index] : 0.0f;
            if (!std::isfinite(weight) || weight == 0)
                continue;
            if (std::fabs(weight) < kGPUConvolutionSmallestWeight)
                return false;
            reach += std::fabs(double(weight)) * 255;
            kernel.taps.insert(kernel.taps.end(), { float(column), float(row), weight, 0.0f });
        }
    }
    return reach < kGPUConvolutionLargest && reach * std::fabs(double(kernel.reciprocal)) < kGPUConvolutionLargest;
}

// A shader filter's program over the stage, zero outside it, as the processor's filter runs
// it over the cache: texture 1 is the input with a clear border of one pixel (what of the input
// lies beyond the texture reads as clear too), sampled with the offset the border asks; the
// output pixel's coordinates are its centre counted from the input's corner. Other slots'
// coordinates never leave 0, since the filter places only the output's.
const char* const kShaderStageFragmentSource = R"(
uniform highp sampler2D source;
uniform ivec4 area;
// The input's corner and far corner in the texture.
uniform ivec4 inputRect;
out vec4 result;

uint shaderSlotWord(int slot, int x, int y)
{
    ivec2 at = inputRect.xy + ivec2(x - 1, y - 1);
    if (x < 1 || y < 1 || at.x >= inputRect.z || at.y >= inputRect.w || any(lessThan(at, ivec2(0)))
        || any(greaterThanEqual(at, textureSize(source, 0))))
        return 0u;
    return wordAt(source, at);
}

ivec2 shaderSlotSize(int slot)
{
    return inputRect.zw - inputRect.xy + 2;
}

vec2 shaderSlotOffset(int slot)
{
    return vec2(0.5);
}

uint shaderCoordinate(int slot, int axis)
{
    if (slot != 0)
        return 0u;
    ivec2 at = ivec2(gl_FragCoord.xy) - inputRect.xy;
    return floatBitsToUint(float(axis == 0 ? at.x : at.y) + 0.5);
}
)";

const char* const kShaderStageMainSource = R"(
void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    uint word = 0u;
    if (all(greaterThanEqual(at, area.xy)) && all(lessThan(at, area.zw)))
        word = shadeProgram();
    result = texelOf(word);
}
)";

// Whether the processor's shader filter runs this program over the cache in a way GL repeats:
// translated, and sampling nothing but the input (texture 1; the filter has no other, so the
// interpreter would abandon the rows of any other sample).
bool gpuRunsShaderProgram(const std::shared_ptr<const bitmap::ShaderProgram>& program)
{
    if (!program || program->isEmpty())
        return false;
    const bitmap::ShaderGLSL& glsl = program->glsl();
    return glsl.translated() && (glsl.sampledSlots & ~uint16_t(1u << 1)) == 0;
}

// The filter as the chain's settings, or null.
const BitmapFilterImpl* gpuFilterImplOf(const SurfaceFilter* filter)
{
    return dynamic_cast<const BitmapFilterImpl*>(filter);
}

bool gpuRunsFilter(const SurfaceFilter* filter)
{
    const BitmapFilterImpl* impl = gpuFilterImplOf(filter);
    if (!impl)
        return false;
    switch (impl->movieType()) {
    case FilterKind::ColorMatrix:
        return colorMatrixRouteOf(impl->record().matrix) != ColorMatrixRoute::Float;
    case FilterKind::Blur:
    case FilterKind::DropShadow:
    case FilterKind::Glow:
    case FilterKind::Bevel:
    case FilterKind::GradientGlow:
    case FilterKind::GradientBevel:
    case FilterKind::DisplacementMap:
        return true;
    case FilterKind::Convolution: {
        GPUConvolutionKernel kernel;
        return gpuConvolutionKernelOf(impl->record(), kernel);
    }
    case FilterKind::Shader:
        return gpuRunsShaderProgram(impl->record().program);
    default:
        return false;
    }
}

// A blur size as the processor's passes take it: 0 to 255, not a number 0, seen at the scale.
double gpuBlurAtScale(double blur, double scale)
{
    return effectiveBlur(std::isnan(blur) ? 0.0 : std::clamp(blur, 0.0, 255.0), scale);
}

bool gpuRectHasArea(const foundation::SRECT& r)
{
    return !r.isEmpty() && r.xmax > r.xmin && r.ymax > r.ymin;
}

} // namespace

// The largest shadow plane kept between runs, in pixels (4 MiB of texels).
constexpr int64_t kKeptPlanePixels = int64_t(1) << 20;

GPUFilterChain::GPUFilterChain(GLStateRecord& state)
    : m_state(state)
    , m_shaderPrograms(state, std::string(kGPUFilterWordFunctions) + kShaderStageFragmentSource, kShaderStageMainSource,
          { "tile", "area", "inputRect" }, { "source" })
{
}

GPUFilterChain::~GPUFilterChain()
{
    for (uint32_t program : { m_matrixProgram, m_boxProgram, m_planeProgram, m_shadowProgram, m_convolutionProgram,
             m_displacementProgram }) {
        m_state.forgetProgram(program);
        if (program)
            glDeleteProgram(program);
    }
    for (uint32_t texture : { m_taps, m_map }) {
        m_state.forgetTexture(texture);
        if (texture)
            glDeleteTextures(1, &texture);
    }
    m_state.forgetBuffer(m_quadBuffer);
    if (m_quadBuffer)
        glDeleteBuffers(1, &m_quadBuffer);
    releaseTarget(m_scratch);
    releaseTarget(m_plane);
    releaseTarget(m_planeScratch);
}

void GPUFilterChain::releaseTarget(Target& target)
{
    m_state.forgetTexture(target.texture);
    m_state.forgetFramebuffer(target.framebuffer);
    if (target.texture)
        glDeleteTextures(1, &target.texture);
    if (target.framebuffer)
        glDeleteFramebuffers(1, &target.framebuffer);
    target = {};
}

bool GPUFilterChain::runsInGL(const std::vector<SurfaceFilter*>& filters, size_t count)
{
    for (size_t i = 0; i < count && i < filters.size(); ++i) {
        if (filters[i] && !gpuRunsFilter(filters[i]))
            return false;
    }
    return true;
}

bool GPUFilterChain::build(std::string& reason)
{
    if (m_shadowProgram)
        return true;
    std::string log;
    const std::vector<std::pair<unsigned, std::string>> attributes { { 0, "position" } };
    m_matrixProgram = linkGLSLProgram(kTileQuadVertexSource, gpuFilterStageSource("300 es", kColourMatrixFragmentSource), attributes, log);
    m_boxProgram = linkGLSLProgram(kTileQuadVertexSource, gpuFilterStageSource("300 es", kBoxPassFragmentSource), attributes, log);
    m_planeProgram = linkGLSLProgram(kTileQuadVertexSource, gpuFilterStageSource("300 es", kShadowPlaneFragmentSource), attributes, log);
    m_shadowProgram = linkGLSLProgram(kTileQuadVertexSource, gpuFilterStageSource("300 es", kShadowCompositeFragmentSource), attributes, log);
    m_displacementProgram = linkGLSLProgram(kTileQuadVertexSource, gpuFilterStageSource("300 es", kDisplacementFragmentSource), attributes, log);
    if (!m_matrixProgram || !m_boxProgram || !m_planeProgram || !m_shadowProgram || !m_displacementProgram) {
        reason = "the filter programs do not build: " + log;
        for (uint32_t* program :
            { &m_matrixProgram, &m_boxProgram, &m_planeProgram, &m_shadowProgram, &m_displacementProgram }) {
            if (*program)
                glDeleteProgram(*program);
            *program = 0;
        }
        return false;
    }
    m_matrixTile = glGetUniformLocation(m_matrixProgram, "tile");
    m_stageLocation = glGetUniformLocation(m_matrixProgram, "stage");
    m_routeLocation = glGetUniformLocation(m_matrixProgram, "route");
    m_alphaFactorLocation = glGetUniformLocation(m_matrixProgram, "alphaFactor");
    m_matrixLocation = glGetUniformLocation(m_matrixProgram, "matrix");
    m_transparentLocation = glGetUniformLocation(m_matrixProgram, "transparentResult");
    m_state.useProgram(m_matrixProgram);
    glUniform1i(glGetUniformLocation(m_matrixProgram, "source"), 0);

    m_boxTile = glGetUniformLocation(m_boxProgram, "tile");
    m_boxRun = glGetUniformLocation(m_boxProgram, "run");
    m_boxKeep = glGetUniformLocation(m_boxProgram, "keep");
    m_boxAxis = glGetUniformLocation(m_boxProgram, "axis");
    m_boxWhole = glGetUniformLocation(m_boxProgram, "whole");
    m_boxSub = glGetUniformLocation(m_boxProgram, "sub");
    m_boxEndWeight = glGetUniformLocation(m_boxProgram, "endWeight");
    m_boxTotalShift = glGetUniformLocation(m_boxProgram, "totalShift");
    m_boxReciprocal = glGetUniformLocation(m_boxProgram, "reciprocal");
    m_boxCopyOnly = glGetUniformLocation(m_boxProgram, "copyOnly");
    m_state.useProgram(m_boxProgram);
    glUniform1i(glGetUniformLocation(m_boxProgram, "source"), 0);

    m_planeTile = glGetUniformLocation(m_planeProgram, "tile");
    m_planeObject = glGetUniformLocation(m_planeProgram, "object");
    m_planeInvert = glGetUniformLocation(m_planeProgram, "invert");
    m_state.useProgram(m_planeProgram);
    glUniform1i(glGetUniformLocation(m_planeProgram, "source"), 0);

    m_shadowTile = glGetUniformLocation(m_shadowProgram, "tile");
    m_shadowArea = glGetUniformLocation(m_shadowProgram, "area");
    m_shadowRun = glGetUniformLocation(m_shadowProgram, "run");
    m_shadowOrigin = glGetUniformLocation(m_shadowProgram, "origin");
    m_shadowOffset = glGetUniformLocation(m_shadowProgram, "offset");
    m_shadowWeights = glGetUniformLocation(m_shadowProgram, "weights");
    m_shadowKind = glGetUniformLocation(m_shadowProgram, "kind");
    m_shadowStrength = glGetUniformLocation(m_shadowProgram, "strength");
    m_shadowColours = glGetUniformLocation(m_shadowProgram, "colours");
    m_shadowFlags = glGetUniformLocation(m_shadowProgram, "flags");
    m_shadowTwoColour = glGetUniformLocation(m_shadowProgram, "twoColour");
    m_shadowRamp = glGetUniformLocation(m_shadowProgram, "ramp");
    m_state.useProgram(m_shadowProgram);
    glUniform1i(glGetUniformLocation(m_shadowProgram, "source"), 0);
    glUniform1i(glGetUniformLocation(m_shadowProgram, "plane"), 1);

    // Convolutions need the precise sums of GL ES 3.2; without them they stay on the processor.
    std::string convolutionLog;
    m_convolutionProgram
        = linkGLSLProgram(preciseTileQuadVertexSource(), gpuFilterStageSource("320 es", kConvolutionFragmentSource), attributes, convolutionLog);
    m_convolutionTile = glGetUniformLocation(m_convolutionProgram, "tile");
    m_convolutionTapCount = glGetUniformLocation(m_convolutionProgram, "tapCount");
    m_convolutionArea = glGetUniformLocation(m_convolutionProgram, "area");
    m_convolutionRun = glGetUniformLocation(m_convolutionProgram, "run");
    m_convolutionCentre = glGetUniformLocation(m_convolutionProgram, "centre");
    m_convolutionClamp = glGetUniformLocation(m_convolutionProgram, "clampEdges");
    m_convolutionColour = glGetUniformLocation(m_convolutionProgram, "colour");
    m_convolutionBias = glGetUniformLocation(m_convolutionProgram, "bias");
    m_convolutionReciprocal = glGetUniformLocation(m_convolutionProgram, "reciprocal");
    m_convolutionPreserveAlpha = glGetUniformLocation(m_convolutionProgram, "preserveAlpha");
    if (m_convolutionProgram) {
        m_state.useProgram(m_convolutionProgram);
        glUniform1i(glGetUniformLocation(m_convolutionProgram, "source"), 0);
        glUniform1i(glGetUniformLocation(m_convolutionProgram, "taps"), 1);
    }

    m_displacementTile = glGetUniformLocation(m_displacementProgram, "tile");
    m_displacementArea = glGetUniformLocation(m_displacementProgram, "area");
    m_displacementClip = glGetUniformLocation(m_displacementProgram, "clipRect");
    m_displacementHeld = glGetUniformLocation(m_displacementProgram, "held");
    m_displacementMapPlace = glGetUniformLocation(m_displacementProgram, "mapPlace");
    m_displacementFactors = glGetUniformLocation(m_displacementProgram, "factors");
    m_displacementShifts = glGetUniformLocation(m_displacementProgram, "shifts");
    m_displacementMode = glGetUniformLocation(m_displacementProgram, "mode");
    m_displacementColour = glGetUniformLocation(m_displacementProgram, "colour");
    m_state.useProgram(m_displacementProgram);
    glUniform1i(glGetUniformLocation(m_displacementProgram, "source"), 0);
    glUniform1i(glGetUniformLocation(m_displacementProgram, "map"), 1);
    glGenBuffers(1, &m_quadBuffer);
    return glGetError() == GL_NO_ERROR;
}

bool GPUFilterChain::sizeTarget(Target& target, int32_t width, int32_t height)
{
    if (target.texture && width == target.width && height == target.height)
        return true;
    if (!target.texture)
        glGenTextures(1, &target.texture);
    if (!target.framebuffer)
        glGenFramebuffers(1, &target.framebuffer);
    m_state.bindTexture(0, target.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    m_state.bindFramebuffer(target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    target.width = complete ? width : 0;
    target.height = complete ? height : 0;
    return complete;
}

void GPUFilterChain::drawOver(Target& target, uint32_t into)
{
    const GLfloat corners[] = { 0, 0, GLfloat(target.width), 0, 0, GLfloat(target.height), GLfloat(target.width),
        GLfloat(target.height) };
    m_state.bindArrayBuffer(m_quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    m_state.bindFramebuffer(target.framebuffer);
    m_state.viewport(0, 0, target.width, target.height);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (!into)
        return;
    // What was drawn replaces the texture's pixels, read from the target.
    m_state.bindTexture(0, into);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, target.width, target.height);
}

void GPUFilterChain::colourMatrixStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& stage)
{
    const FilterRecord record = filter.record();
    const ColorMatrixRoute route = colorMatrixRouteOf(record.matrix);
    GLint matrix[20];
    for (size_t k = 0; k < 20; ++k)
        matrix[k] = GLint(std::lrintf(record.matrix[k] * 2048));
    // What a transparent pixel becomes, from the processor's filter itself.
    uint32_t transparent = 0;
    makeSurfaceFilter(record)->apply(reinterpret_cast<uint8_t*>(&transparent), 4, 1, 1);
    m_state.useProgram(m_matrixProgram);
    glUniform4f(m_matrixTile, 0, 0, 2.0f / float(m_scratch.width), 2.0f / float(m_scratch.height));
    glUniform4i(m_stageLocation, stage.xmin, stage.ymin, stage.xmax, stage.ymax);
    glUniform1i(m_routeLocation, route == ColorMatrixRoute::AlphaOnly ? 0 : 1);
    glUniform1ui(m_alphaFactorLocation, GLuint(record.matrix[18] * 256));
    glUniform1iv(m_matrixLocation, 20, matrix);
    glUniform1ui(m_transparentLocation, transparent);
    m_state.bindTexture(0, texture);
    drawOver(m_scratch, texture);
}

void GPUFilterChain::boxPasses(uint32_t texture, Target& scratch, const foundation::SRECT& run,
    const foundation::SRECT& keep, double blurX, double blurY, int32_t quality)
{
    struct AxisPass {
        BlurPass pass;
        GLint axisX;
        GLint axisY;
    };
    std::vector<AxisPass> passes;
    BlurPass pass;
    if (quality >= 1 && computeBlurPass(run.xmax - run.xmin, blurX, pass))
        passes.insert(passes.end(), size_t(quality), { pass, 1, 0 });
    if (quality >= 1 && computeBlurPass(run.ymax - run.ymin, blurY, pass))
        passes.insert(passes.end(), size_t(quality), { pass, 0, 1 });
    m_state.useProgram(m_boxProgram);
    glUniform4f(m_boxTile, 0, 0, 2.0f / float(scratch.width), 2.0f / float(scratch.height));
    glUniform4i(m_boxRun, run.xmin, run.ymin, run.xmax, run.ymax);
    glUniform1i(m_boxCopyOnly, passes.empty() ? 1 : 0);
    if (passes.empty()) {
        glUniform4i(m_boxKeep, keep.xmin, keep.ymin, keep.xmax, keep.ymax);
        m_state.bindTexture(0, texture);
        drawOver(scratch, texture);
        return;
    }
    for (size_t i = 0; i < passes.size(); ++i) {
        const foundation::SRECT& written = i + 1 == passes.size() ? keep : run;
        const BlurPass& p = passes[i].pass;
        glUniform4i(m_boxKeep, written.xmin, written.ymin, written.xmax, written.ymax);
        glUniform2i(m_boxAxis, passes[i].axisX, passes[i].axisY);
        glUniform1i(m_boxWhole, p.radius - 1);
        glUniform1ui(m_boxSub, 1u << p.subShift);
        glUniform1ui(m_boxEndWeight, GLuint(p.endWeight));
        glUniform1ui(m_boxTotalShift, GLuint(p.totalShift));
        glUniform1ui(m_boxReciprocal, p.reciprocal24);
        m_state.bindTexture(0, texture);
        drawOver(scratch, texture);
    }
}

void GPUFilterChain::uploadSide(uint32_t& texture, int32_t internalFormat, uint32_t format, uint32_t type,
    int32_t width, int32_t height, const void* texels)
{
    if (!texture)
        glGenTextures(1, &texture);
    m_state.bindTexture(1, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, texels);
}

void GPUFilterChain::convolutionStage(
    uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area, const foundation::SRECT& run)
{
    const FilterRecord record = filter.record();
    GPUConvolutionKernel kernel;
    gpuConvolutionKernelOf(record, kernel);
    // The processor's filter leaves its pixels when the kernel has no size.
    if (kernel.columns == 0 || kernel.rows == 0) {
        keepOnly(texture, area);
        return;
    }
    // 256 taps a row of the texture; a kernel without taps still binds one texel.
    const int32_t tapCount = int32_t(kernel.taps.size() / 4);
    const int32_t rowsOfTaps = std::max(1, (tapCount + 255) / 256);
    kernel.taps.resize(size_t(rowsOfTaps) * 256 * 4, 0.0f);
    uploadSide(m_taps, GL_RGBA32F, GL_RGBA, GL_FLOAT, 256, rowsOfTaps, kernel.taps.data());
    m_state.useProgram(m_convolutionProgram);
    glUniform4f(m_convolutionTile, 0, 0, 2.0f / float(m_scratch.width), 2.0f / float(m_scratch.height));
    glUniform1i(m_convolutionTapCount, tapCount);
    glUniform4i(m_convolutionArea, area.xmin, area.ymin, area.xmax, area.ymax);
    glUniform4i(m_convolutionRun, run.xmin, run.ymin, run.xmax, run.ymax);
    glUniform2i(m_convolutionCentre, kernel.columns / 2, kernel.rows / 2);
    glUniform1i(m_convolutionClamp, record.clamp ? 1 : 0);
    glUniform1ui(m_convolutionColour, record.colour);
    glUniform1f(m_convolutionBias, kernel.bias);
    glUniform1f(m_convolutionReciprocal, kernel.reciprocal);
    glUniform1i(m_convolutionPreserveAlpha, record.preserveAlpha ? 1 : 0);
    m_state.bindTexture(0, texture);
    drawOver(m_scratch, texture);
}

void GPUFilterChain::displacementStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area,
    const foundation::SRECT& run, const foundation::SRECT& input, FilterScale scale)
{
    const FilterRecord record = filter.record();
    const DisplacementSettings& d = record.displacement;
    // The processor's filter leaves its pixels when the run holds nothing of its input.
    const foundation::SRECT held
        = gpuRectHasArea(input) ? foundation::SRECT::intersect(input, run) : foundation::SRECT::empty();
    if (!gpuRectHasArea(held)) {
        keepOnly(texture, area);
        return;
    }
    // The map's straight words (none when it cannot be read: nothing moves).
    int32_t mapWidth = 0, mapHeight = 0;
    std::vector<uint32_t> words(1, 0);
    const std::shared_ptr<bitmap::Canvas> map = displacementMapAtScale(d.map, scale);
    if (map && map->width() > 0 && map->height() > 0 && map->lock(nullptr)) {
        mapWidth = map->width();
        mapHeight = map->height();
        words.resize(size_t(mapWidth) * size_t(mapHeight));
        for (int32_t y = 0; y < mapHeight; ++y) {
            for (int32_t x = 0; x < mapWidth; ++x)
                words[size_t(y) * size_t(mapWidth) + size_t(x)] = straightDisplacementMapPixel(*map, x, y);
        }
        map->unlock(0);
    }
    uploadSide(m_map, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, std::max(mapWidth, 1), std::max(mapHeight, 1),
        words.data());
    // Where the map lies: a corner far off the texture covers none of it.
    auto corner = [](int64_t origin, int32_t point, double factor) {
        return GLint(std::clamp<int64_t>(origin + displacementPointAtScale(point, factor), -(int64_t(1) << 30),
            int64_t(1) << 30));
    };
    const int64_t kx = displacementFactorOf(scale.x * d.scaleX), ky = displacementFactorOf(scale.y * d.scaleY);
    m_state.useProgram(m_displacementProgram);
    glUniform4f(m_displacementTile, 0, 0, 2.0f / float(m_scratch.width), 2.0f / float(m_scratch.height));
    glUniform4i(m_displacementArea, area.xmin, area.ymin, area.xmax, area.ymax);
    glUniform4i(m_displacementClip, input.xmin, input.ymin, input.xmax - input.xmin, input.ymax - input.ymin);
    glUniform4i(m_displacementHeld, held.xmin - input.xmin, held.ymin - input.ymin, held.xmax - input.xmin,
        held.ymax - input.ymin);
    glUniform4i(m_displacementMapPlace, corner(input.xmin, d.mapPointX, scale.x),
        corner(input.ymin, d.mapPointY, scale.y), mapWidth, mapHeight);
    glUniform4i(m_displacementFactors, GLint(kx >> 8), GLint(kx & 255), GLint(ky >> 8), GLint(ky & 255));
    glUniform2i(
        m_displacementShifts, displacementChannelShift(d.componentX), displacementChannelShift(d.componentY));
    glUniform1i(m_displacementMode, int32_t(d.mode));
    glUniform1ui(m_displacementColour, foundation::scalePixelByAlpha(d.color | 0xFF000000u, d.color >> 24));
    m_state.bindTexture(0, texture);
    drawOver(m_scratch, texture);
}

bool GPUFilterChain::shaderStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area,
    const foundation::SRECT& run, const foundation::SRECT& input, std::string& reason)
{
    // The processor's filter leaves its pixels without an input, and where its texture sides
    // (16 bits, with the border) cannot hold the run or the input.
    constexpr int64_t kLargest = 32765;
    auto tooLarge = [](const foundation::SRECT& r) {
        return int64_t(r.xmax) - r.xmin > kLargest || int64_t(r.ymax) - r.ymin > kLargest;
    };
    if (!gpuRectHasArea(input) || tooLarge(run) || tooLarge(input)) {
        keepOnly(texture, area);
        return true;
    }
    const GPUShaderPrograms::Program* program = m_shaderPrograms.programFor(filter.record().program, reason);
    if (!program)
        return false;
    m_state.useProgram(program->glProgram);
    glUniform4f(program->locations[0], 0, 0, 2.0f / float(m_scratch.width), 2.0f / float(m_scratch.height));
    glUniform4i(program->locations[1], area.xmin, area.ymin, area.xmax, area.ymax);
    glUniform4i(program->locations[2], input.xmin, input.ymin, input.xmax, input.ymax);
    m_state.bindTexture(0, texture);
    drawOver(m_scratch, texture);
    return true;
}

void GPUFilterChain::keepOnly(uint32_t texture, const foundation::SRECT& keep)
{
    m_state.useProgram(m_boxProgram);
    glUniform4f(m_boxTile, 0, 0, 2.0f / float(m_scratch.width), 2.0f / float(m_scratch.height));
    glUniform1i(m_boxCopyOnly, 1);
    glUniform4i(m_boxKeep, keep.xmin, keep.ymin, keep.xmax, keep.ymax);
    m_state.bindTexture(0, texture);
    drawOver(m_scratch, texture);
}

void GPUFilterChain::blurStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area,
    const foundation::SRECT& run, FilterScale scale)
{
    const FilterRecord record = filter.record();
    const double blurX = gpuBlurAtScale(record.blurX, scale.x), blurY = gpuBlurAtScale(record.blurY, scale.y);
    const int32_t quality = std::clamp(record.passes, 0, 31);
    // The processor's filter leaves its pixels when it has nothing to blur.
    if (quality == 0 || (blurX <= 1.00001 && blurY <= 1.00001)) {
        keepOnly(texture, area);
        return;
    }
    boxPasses(texture, m_scratch, run, area, blurX, blurY, quality);
}

bool GPUFilterChain::shadowStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area,
    const foundation::SRECT& run, FilterScale scale)
{
    FilterRecord record = filter.record();
    const double blurX = gpuBlurAtScale(record.blurX, scale.x), blurY = gpuBlurAtScale(record.blurY, scale.y);
    const int32_t quality = std::clamp(record.passes, 0, 31);
    const ShadowOffset o = shadowOffsetOf(record.angle, record.distance, scale.x, scale.y);
    const bool bevel = record.kind == FilterKind::Bevel || record.kind == FilterKind::GradientBevel;
    const bool twoColour = bevel || record.kind == FilterKind::GradientGlow;
    const float reach = filterQualityReach(quality);
    const int64_t marginX = std::lrint((blurX * reach + 1) * 0.5), marginY = std::lrint((blurY * reach + 1) * 0.5);
    const int64_t width = run.xmax - run.xmin, height = run.ymax - run.ymin;
    // The plane's place, as the processor lays it out; a plane it refuses leaves the object as it is.
    ShadowPlaneLayout layout;
    if (!shadowPlaneLayoutOf(o, bevel, width, height, marginX, marginY, blurY, layout)) {
        keepOnly(texture, area);
        return true;
    }
    const int64_t w = layout.width, h = layout.height, mx = layout.marginX, my = layout.marginY;
    if (!sizeTarget(m_plane, int32_t(w), int32_t(h)) || !sizeTarget(m_planeScratch, int32_t(w), int32_t(h)))
        return false;
    const int64_t px0 = layout.x0, py0 = layout.y0;
    m_state.useProgram(m_planeProgram);
    glUniform4f(m_planeTile, 0, 0, 2.0f / float(w), 2.0f / float(h));
    const GLint object[8] = { run.xmin, run.ymin, GLint(px0), GLint(py0), GLint(width), GLint(height), 0, 0 };
    glUniform4iv(m_planeObject, 2, object);
    glUniform1i(m_planeInvert, record.inner && !twoColour ? 1 : 0);
    m_state.bindTexture(0, texture);
    drawOver(m_plane, 0);
    if ((blurX > 1.00001 || blurY > 1.00001) && quality >= 1) {
        const foundation::SRECT whole { 0, int32_t(w), 0, int32_t(h) };
        boxPasses(m_plane.texture, m_planeScratch, whole, whole, blurX, blurY, quality);
    }

    record.strength = std::clamp(record.strength, 0, 65535);
    int32_t kind = record.kind == FilterKind::GradientGlow ? 2
        : record.kind == FilterKind::GradientBevel         ? 3
        : bevel                                            ? 1
                                                           : 0;
    const int32_t wb = ((256 - o.fx) * o.fy) >> 8, wc = ((256 - o.fy) * o.fx) >> 8;
    const int32_t wd = ((256 - o.fy) * (256 - o.fx)) >> 8, wa = 256 - wb - wc - wd;
    m_state.useProgram(m_shadowProgram);
    glUniform4f(m_shadowTile, 0, 0, 2.0f / float(m_scratch.width), 2.0f / float(m_scratch.height));
    glUniform4i(m_shadowArea, area.xmin, area.ymin, area.xmax, area.ymax);
    glUniform4i(m_shadowRun, run.xmin, run.ymin, run.xmax, run.ymax);
    glUniform4i(m_shadowOrigin, GLint(mx), GLint(my), GLint(w), GLint(h));
    glUniform2i(m_shadowOffset, o.ix, o.iy);
    glUniform4i(m_shadowWeights, wa, wb, wc, wd);
    glUniform1i(m_shadowKind, kind);
    glUniform1i(m_shadowStrength, record.strength);
    glUniform2ui(m_shadowColours, foundation::scalePixelByAlpha(record.colour | 0xFF000000u, record.colour >> 24),
        foundation::scalePixelByAlpha(record.shadowColour | 0xFF000000u, record.shadowColour >> 24));
    glUniform4i(m_shadowFlags, record.inner, record.knockout, record.compositeSource, record.onTop);
    glUniform1i(m_shadowTwoColour, twoColour ? 1 : 0);
    if (kind >= 2) {
        const std::array<uint32_t, 256> ramp = gradientFilterRamp(record);
        glUniform4uiv(m_shadowRamp, 64, ramp.data());
    }
    m_state.bindTexture(1, m_plane.texture);
    m_state.bindTexture(0, texture);
    drawOver(m_scratch, texture);
    return true;
}

bool GPUFilterChain::run(uint32_t texture, int32_t width, int32_t height, const std::vector<SurfaceFilter*>& filters,
    const foundation::SRECT& firstInput, const std::vector<foundation::SRECT>& stages, FilterScale scale,
    std::string& reason)
{
    if (!build(reason))
        return false;
    m_shaderPrograms.releaseGone();
    for (size_t i = 0; i < stages.size() && i < filters.size(); ++i) {
        const BitmapFilterImpl* filter = gpuFilterImplOf(filters[i]);
        if (filter && filter->movieType() == FilterKind::Convolution && !m_convolutionProgram) {
            reason = "the GL ES context has no precise sums for convolutions";
            return false;
        }
        // Shader programs are built before any stage runs, so that one GL refuses leaves the
        // texture as it was for the processor's chain.
        if (filter && filter->movieType() == FilterKind::Shader
            && !m_shaderPrograms.programFor(filter->record().program, reason))
            return false;
    }
    if (!sizeTarget(m_scratch, width, height)) {
        reason = "the GL ES context refuses the filters' target";
        return false;
    }
    m_state.setEnabled(GLStateRecord::Capability::Blend, false);
    m_state.setEnabled(GLStateRecord::Capability::StencilTest, false);
    m_state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
    m_state.setEnabled(GLStateRecord::Capability::DepthTest, false);
    m_state.setEnabled(GLStateRecord::Capability::CullFace, false);
    m_state.colourMask(true);
    glEnableVertexAttribArray(0);
    const foundation::SRECT whole { 0, width, 0, height };
    foundation::SRECT input = firstInput;
    bool done = true;
    std::string failure;
    for (size_t i = 0; i < stages.size() && i < filters.size() && done; ++i) {
        const BitmapFilterImpl* filter = gpuFilterImplOf(filters[i]);
        const foundation::SRECT stage = stages[i];
        if (!filter) {
            input = stage;
            continue;
        }
        // Each filter runs over its stage and its input together (a stage may lie partly
        // inside its input), as the processor's chain runs it; the rest is cleared.
        const foundation::SRECT area = foundation::SRECT::intersect(stage, whole);
        foundation::SRECT run = area;
        if (gpuRectHasArea(area) && gpuRectHasArea(input))
            run = foundation::SRECT::intersect(foundation::rectUnion(area, input), whole);
        if (!gpuRectHasArea(area))
            keepOnly(texture, { 0, 0, 0, 0 });
        else if (filter->movieType() == FilterKind::ColorMatrix)
            colourMatrixStage(texture, *filter, stage);
        else if (filter->movieType() == FilterKind::Blur)
            blurStage(texture, *filter, area, run, scale);
        else if (filter->movieType() == FilterKind::Convolution)
            convolutionStage(texture, *filter, area, run);
        else if (filter->movieType() == FilterKind::DisplacementMap)
            displacementStage(texture, *filter, area, run, input, scale);
        else if (filter->movieType() == FilterKind::Shader)
            done = shaderStage(texture, *filter, area, run, input, failure);
        else
            done = shadowStage(texture, *filter, area, run, scale);
        input = stage;
    }
    glDisableVertexAttribArray(0);
    m_state.bindFramebuffer(0);
    // A large plane (a wide blur or a deep bevel) is not kept for the next shadow: two of them
    // may hold over a hundred megabytes.
    if (int64_t(m_plane.width) * m_plane.height > kKeptPlanePixels) {
        releaseTarget(m_plane);
        releaseTarget(m_planeScratch);
    }
    if (!done) {
        reason = failure.empty() ? "the GL ES context refuses the filters' plane" : failure;
        return false;
    }
    if (glGetError() != GL_NO_ERROR) {
        reason = "GL failed running the filters";
        return false;
    }
    return true;
}

} // namespace glimt::render
