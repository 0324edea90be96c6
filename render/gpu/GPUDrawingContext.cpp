/*
 * Paints a raster's fills with GL ES 3 into a target texture, tile by tile. paintPass takes a
 * fill's triangles from the mesh cache, turns its paint into a GPUFillState and gives both to
 * drawTiles, which counts the triangles in the stencil, paints where the count is inside and
 * averages the samples into the target. Paint that GL cannot make alike is produced by the
 * raster's spans and uploaded. paintSurfacePass runs the same pass on a cached bitmap's texture
 * and reads it back. enterGL comes before the GL work, and endFrame trims the caches once the
 * frame is drawn.
 */
#include "render/gpu/GPUDrawingContext.h"

#include "bitmap/Canvas.h"
#include "bitmap/ShaderGLSL.h"
#include "foundation/geometry/Geometry.h"
#include "render/gpu/GLES2TextureCanvas.h"
#include "render/gpu/GPUMeshBuilder.h"
#include "render/gpu/SharedGLSLProgram.h"
#include "render/software/RColor.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace glimt::render {

namespace {

// The colour written here never reaches a tile: drawTiles masks colour writes off before it draws
// with this program, which exists so that the stencil operations run.
const char* const kGPUStencilFragmentSource = R"(#version 300 es
precision mediump float;
out vec4 fragment;
void main()
{
    fragment = vec4(0.0);
}
)";

// The fill program's vertices: a quad's or a mesh's, each with the fill's map of device pixels
// (attributes 1 to 5; a quad's are constant), passed on flat.
const char* const kGPUFillVertexSource = R"(#version 300 es
in vec2 position;
in vec4 fillMapping;
in vec2 fillTranslation;
in vec3 projectiveRow0;
in vec3 projectiveRow1;
in vec3 projectiveRow2;
uniform vec4 tile;
flat out vec4 mapping;
flat out vec2 translation;
flat out mat3 projective;
void main()
{
    gl_Position = vec4((position - tile.xy) * tile.zw - 1.0, 0.0, 1.0);
    mapping = fillMapping;
    translation = fillTranslation;
    projective = transpose(mat3(projectiveRow0, projectiveRow1, projectiveRow2));
}
)";

// The colour of the fill at the device pixel holding the sample: solid, a gradient read from
// its 257-entry ramp by the raster's index rules, a bitmap's texel (nearest: the texel under
// the point; smoothed: the four around it; in perspective, at the pixel centre's bitmap point),
// or the fill's own pixel made by the raster.
const char* const kGPUFillFragmentSource = R"(#version 300 es
precision highp float;
precision highp int;
uniform int kind;
uniform vec4 colour;
// The fill's map of device pixels (its mapping, translation and projective rows): the same over
// a fill's quad, and over each triangle of a mesh its own.
flat in vec4 mapping;
flat in vec2 translation;
flat in mat3 projective;
uniform ivec4 boxMatrix;
uniform ivec4 boxOffsets;
uniform ivec4 boxImage;
uniform vec2 origin;
uniform float factor;
uniform ivec3 gradient;
uniform vec2 imageSize;
uniform bool smoothing;
uniform bool opaque;
uniform bool alphaAsColour;
uniform sampler2D ramp;
uniform sampler2D image;
uniform int blendMode;
uniform sampler2D backdrop;
out vec4 fragment;

// The raster's integer blending of the modes GL's blend functions cannot express, on
// premultiplied bytes; what lies beneath is read from a copy of the tile (backdrop).
int divide255(int v)
{
    return (v + (v >> 8) + 1) >> 8;
}

int blendChannel(int sc, int dc, int sa, int da)
{
    if (blendMode == 5)
        return max(sc + divide255((255 - sa) * dc), dc + divide255((255 - da) * sc));
    if (blendMode == 6)
        return min(sc + divide255((255 - sa) * dc), dc + divide255((255 - da) * sc));
    if (blendMode == 7)
        return divide255(255 * (sc + dc) - 2 * min(sc * da, dc * sa));
    // Overlay (13) decides by the destination, hard light (14) by the source.
    bool screenSide = blendMode == 13 ? (da >> 1) < dc : (sa >> 1) < sc;
    if (screenSide) {
        int product = (sa - sc) * da + (2 * sc - sa) * dc;
        if (product < 0)
            return dc + sc;
        return dc + sc - ((product + ((product + 255) >> 8) + 256) >> 8);
    }
    return divide255((255 - sa) * dc + (2 * dc - da + 255) * sc);
}

vec4 blendOverBackdrop(vec4 source)
{
    ivec4 s = ivec4(floor(source * 255.0 + 0.5));
    ivec4 d = ivec4(floor(texelFetch(backdrop, ivec2(gl_FragCoord.xy), 0) * 255.0 + 0.5));
    ivec4 o;
    o.r = blendChannel(s.r, d.r, s.a, d.a);
    o.g = blendChannel(s.g, d.g, s.a, d.a);
    o.b = blendChannel(s.b, d.b, s.a, d.a);
    o.a = d.a == 255 ? 255 : s.a + divide255(d.a * (255 - s.a));
    return vec4(clamp(o, 0, 255)) / 255.0;
}

int spreadIndex(int index, int spread)
{
    if (spread == 4) {
        if ((index & 256) != 0)
            index = index ^ 255;
        return index & 255;
    }
    if (spread == 8)
        return index & 255;
    return clamp(index, 0, 256);
}

int gradientIndex(vec2 uv)
{
    const float kLimit = 1073741824.0;
    if (gradient.x == 16)
        return int(clamp(floor(uv.x / 32768.0) + 128.0, -kLimit, kLimit));
    if (gradient.x == 18)
        return int(clamp(floor(length(uv) / 16384.0), 0.0, kLimit));
    float focalValue = float(clamp(gradient.z, -250, 250)) / 256.0;
    if (gradient.z < -250)
        focalValue = -0.9765625;
    float e = uv.x / 4194304.0 - focalValue;
    float w = uv.y / 4194304.0;
    float big = 1.0 / (1.0 - focalValue * focalValue);
    float g = focalValue * e * big;
    float t = (g + sqrt((w * w + e * e) * big + g * g)) * 256.0;
    return int(clamp(floor(t + 0.5), -kLimit, kLimit));
}

// The share of a column (or row) of texels that a box from start to end covers: partial at its
// first and last.
int boxShare(int index, int first, int last, int start, int end)
{
    if (index == first)
        return 255 - ((start >> 8) & 255);
    if (index == last)
        return (end >> 8) & 255;
    return 256;
}

// A texel's bytes, repeated (boxImage.z) or clamped beyond the bitmap.
ivec4 boxTexel(ivec2 at)
{
    ivec2 size = boxImage.xy;
    if (boxImage.z != 0) {
        // The quotient is exact in single precision for the 16-bit texel indices of 16.16
        // positions; the remainder is then put in range.
        at -= size * ivec2(floor(vec2(at) / vec2(size)));
        at += size * ivec2(lessThan(at, ivec2(0)));
        at -= size * ivec2(greaterThanEqual(at, size));
    } else {
        at = clamp(at, ivec2(0), size - 1);
    }
    return ivec4(floor(texelFetch(image, at, 0) * 255.0 + 0.5));
}

// The weighted average of the box of texels a device pixel covers; clear texels count only in a
// fill not painted opaque (boxImage.w). 32-bit integers wrap, and the positions are checked to
// fit before the fill comes here, so every sum is the raster's.
vec4 boxAverage(ivec2 pixel)
{
    int u = boxMatrix.x * pixel.x + boxMatrix.z * pixel.y + boxOffsets.x;
    int v = boxMatrix.y * pixel.x + boxMatrix.w * pixel.y + boxOffsets.y;
    int lastU = u + boxOffsets.z, lastV = v + boxOffsets.w;
    int x0 = u >> 16, x1 = lastU >> 16, y0 = v >> 16, y1 = lastV >> 16;
    bool countsClear = boxImage.w != 0;
    int weights = 0;
    ivec4 sums = ivec4(0);
    for (int y = y0; y <= y1; ++y) {
        int rowWeight = boxShare(y, y0, y1, v, lastV);
        for (int x = x0; x <= x1; ++x) {
            ivec4 p = boxTexel(ivec2(x, y));
            if (!countsClear && p.a == 0)
                continue;
            int w = (boxShare(x, x0, x1, u, lastU) * rowWeight) >> 8;
            weights += w;
            sums += w * p;
        }
    }
    if (sums.a == 0) {
        if (countsClear && weights != 0)
            return vec4(0.0);
        return texelFetch(image, clamp(ivec2(u >> 16, v >> 16), ivec2(0), boxImage.xy - 1), 0);
    }
    return vec4(min(sums / weights, ivec4(255))) / 255.0;
}

void main()
{
    vec2 device = floor((floor(gl_FragCoord.xy) + origin) / factor);
    vec2 uv = vec2(mapping.x * device.x + mapping.z * device.y, mapping.y * device.x + mapping.w * device.y) + translation;
    vec4 result = colour;
    if (kind == 1) {
        result = texelFetch(ramp, ivec2(spreadIndex(gradientIndex(uv), gradient.y), 0), 0);
    } else if (kind == 2) {
        vec2 at = smoothing ? uv + 0.5 : floor(uv) + 0.5;
        result = texture(image, at / imageSize);
    } else if (kind == 3) {
        result = texelFetch(image, clamp(ivec2(uv), ivec2(0), ivec2(imageSize) - 1), 0);
    } else if (kind == 4) {
        result = texelFetch(image, clamp(ivec2(floor(gl_FragCoord.xy) - translation), ivec2(0), ivec2(imageSize) - 1), 0);
    } else if (kind == 5) {
        // Smoothed samples centre on texel centres, which GL's filtering does by itself.
        vec3 point = projective * vec3(device + 0.5, 1.0);
        vec2 at = point.xy / point.z;
        result = point.z > 0.0 ? texture(image, (smoothing ? at : floor(at) + 0.5) / imageSize) : vec4(0.0);
    } else if (kind == 6) {
        result = boxAverage(ivec2(device));
    }
    if (opaque)
        result.a = 1.0;
    if (alphaAsColour)
        result.rgb = vec3(result.a);
    if (blendMode != 0)
        result = blendOverBackdrop(result);
    fragment = result;
}
)";

// The device pixel's average of its factor x factor samples, truncated to 8 bits as the
// raster's sums are.
const char* const kGPUResolveFragmentSource = R"(#version 300 es
precision highp float;
precision highp int;
uniform sampler2D samples;
uniform ivec2 origin;
uniform int factor;
out vec4 fragment;
void main()
{
    ivec2 first = (ivec2(floor(gl_FragCoord.xy)) - origin) * factor;
    vec4 sum = vec4(0.0);
    for (int y = 0; y < factor; ++y) {
        for (int x = 0; x < factor; ++x)
            sum += texelFetch(samples, first + ivec2(x, y), 0);
    }
    // The exact average is a multiple of 1 / factor²: a margin below that absorbs the float sums.
    fragment = floor(sum * 255.0 / float(factor * factor) + 0.02) / 255.0;
}
)";

// A texture's filtering and edges.
void setGPUTextureSampling(GLenum filter, GLenum wrap)
{
    // GL keeps these with the texture bound on the active unit, so the texture has to be bound
    // just before. The default minification filter reads mipmaps, which this code never makes: a
    // texture left with it would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// The linear coefficients of a matrix of either format, as doubles: 16.16 fixed ones divided
// out, float ones as they are (the raster reads both through the same 16.16 values).
void gpuMatrixCoefficients(const foundation::MATRIX& m, double out[4])
{
    // A float matrix takes the steps of the raster's 16.16 form: 0.3 becomes 19660.8, is cut
    // towards zero to 19660 and comes back as about 0.29999. The clamp keeps huge values within
    // what 32 bits hold.
    if (m.isFloat()) {
        auto fix = [](double v) { return std::clamp(v * 65536.0, -2147483648.0, 2147483647.0); };
        out[0] = std::trunc(fix(m.floats.a)) / 65536.0;
        out[1] = std::trunc(fix(m.floats.b)) / 65536.0;
        out[2] = std::trunc(fix(m.floats.c)) / 65536.0;
        out[3] = std::trunc(fix(m.floats.d)) / 65536.0;
        return;
    }
    out[0] = m.fixed.a / 65536.0;
    out[1] = m.fixed.b / 65536.0;
    out[2] = m.fixed.c / 65536.0;
    out[3] = m.fixed.d / 65536.0;
}

// Whether the raster averages a box of texels for each pixel of this bitmap fill (smoothed,
// drawn smaller than its sampled level, with high-quality minification): GL's filtering takes
// four texels, so such a fill is drawn from the raster's own pixels.
bool gpuBitmapAveragesBoxes(const BitmapFillData& data)
{
    // Both bits have to be set; fillStateOf takes the low one as smoothing.
    if ((data.samplingFlags & 5) != 5)
        return false;
    double m[4];
    gpuMatrixCoefficients(data.sampling, m);
    // Moving one device pixel across or down moves the sample by this many texels. With a
    // horizontal step of 2.0 a pixel covers two texels and the fill needs boxes; a step of exactly
    // 1.0 still takes GL's own filtering.
    return std::max(std::fabs(m[0]), std::fabs(m[2])) > 1.0 || std::max(std::fabs(m[1]), std::fabs(m[3])) > 1.0;
}

// A span pixel as the word a texture takes: bytes blue, green, red, alpha.
uint32_t packGPUSpanPixel(const SpanPixel& p)
{
    // An opaque pixel of red 1, green 2, blue 3 packs to 0xFF010203, whose bytes in little-endian
    // memory run 3, 2, 1, 255. GL, told the format is RGBA, thus has blue in its red channel, in
    // textures, tiles and target alike; a colour set as a uniform has to follow the same order.
    return uint32_t(p.alpha & 0xFF) << 24 | uint32_t(p.red & 0xFF) << 16 | uint32_t(p.green & 0xFF) << 8
        | uint32_t(p.blue & 0xFF);
}

// The blend modes the fill program blends itself, reading a copy of what lies beneath: their
// results cannot be had from GL's blend functions on premultiplied pixels.
bool blendReadsBackdrop(uint8_t mode)
{
    // setFillUniforms hands these modes to the fill program by number, and blendChannel there
    // treats a number it has no branch for as hard light. A mode added here needs its own branch
    // in that function; one left out here gets setBlendOf's blending instead.
    switch (mode) {
    case kBlendLighten:
    case kBlendDarken:
    case kBlendDifference:
    case kBlendOverlay:
    case kBlendHardLight:
        return true;
    default:
        return false;
    }
}

// A shader fill's device pixels made by GL with the interpreter's results (bitmap/ShaderGLSL.h):
// the program's inputs (slots 1 to 15, byte images) on units 1 to 15; the coordinates of each
// pixel as the raster's span code gives them to the interpreter, which runs a row of the fill in
// chunks of kSpanChunk pixels from the row's first: the chunk's first lane at its start
// (computed on the processor in doubles, rowStarts on unit 0, one texel a chunk and row), the
// other lanes of each group of four a float step apart, each group four steps on from the one
// before, added one group at a time, and the last one to three pixels placed after the whole
// groups. Other slots' coordinates never leave 0: the fill places only the output's. The
// uniforms come before the translated program, the functions it calls after it.
const char* const kShaderFillUniformsSource = R"(
uniform highp usampler2D rowStarts;
uniform highp sampler2D inputs[15];
// The pixels' width, the chunk's width.
uniform ivec2 span;
// The float bits of the step from one pixel to the next.
uniform uvec2 steps;
// The fill's colour table: its mode (-1 without one), alpha multiplier and the row of rowStarts
// holding its 256 entries (a word each: alpha, red, green and blue bytes from the top).
uniform ivec3 colourTable;
out vec4 result;
)";

// Where 10 pixels are left for the last chunk, whole is 8: pixel 6 is the start plus two steps
// plus one group step of four, while pixel 9 is the start plus eight steps plus one. The sums keep
// that order, since float rounding depends on it and the words have to match the raster's. With a
// table of mode 1, a premultiplied channel of 64 under alpha 128 becomes 64 * 510 >> 8 = 127
// before the lookup.
const char* const kShaderFillFunctionsSource = R"(
uint shaderSlotWord(int slot, int x, int y)
{
    return wordAt(inputs[slot - 1], ivec2(x, y));
}

ivec2 shaderSlotSize(int slot)
{
    return textureSize(inputs[slot - 1], 0);
}

vec2 shaderSlotOffset(int slot)
{
    return vec2(-0.5);
}

uint shaderCoordinate(int slot, int axis)
{
    if (slot != 0)
        return 0u;
    ivec2 at = ivec2(gl_FragCoord.xy);
    int chunk = at.x / span.y;
    int index = at.x - chunk * span.y;
    int whole = min(span.y, span.x - chunk * span.y) & ~3;
    uvec2 starts = texelFetch(rowStarts, ivec2(chunk, at.y), 0).xy;
    uint start = axis == 0 ? starts.x : starts.y;
    uint step = axis == 0 ? steps.x : steps.y;
    if (index >= whole) {
        uint rest = opAdd(start, opMultiply(floatBitsToUint(float(whole)), step));
        return opAdd(rest, opMultiply(floatBitsToUint(float(index - whole)), step));
    }
    uint value = opAdd(opAdd(start, opMultiply(0u, step)), opMultiply(floatBitsToUint(float(index & 3)), step));
    uint groupStep = opMultiply(0x40800000u, step);
    for (int group = 0; group < index >> 2; ++group)
        value = opAdd(value, groupStep);
    return value;
}

// The colour table applied to the program's premultiplied 0xAARRGGBB word as the raster's span
// code applies it after the interpreter (applyColourTable): opaque tables map each channel;
// translucent ones map the straight channels (un-premultiplied by 0xFF00 / alpha) and scale them
// by the mapped alpha + 1; alpha-only ones scale every channel by the multiplier.
uint tableEntry(int index, int shift)
{
    return (texelFetch(rowStarts, ivec2(index, colourTable.z), 0).x >> uint(shift)) & 255u;
}

uint tabledWord(uint word)
{
    uvec4 p = uvec4(word & 255u, (word >> 8) & 255u, (word >> 16) & 255u, word >> 24);
    if (colourTable.x == 3) {
        uint m = uint(clamp(colourTable.y, 0, 256));
        p = (p * m) >> 8;
    } else if (colourTable.x == 1) {
        uint alpha = tableEntry(int(p.w), 24);
        if (alpha == 0u)
            return 0u;
        uint k = alpha + 1u;
        bool partial = p.w < 255u && p.w > 0u;
        uint unpremultiply = partial ? 65280u / p.w : 0u;
        uvec3 u = p.xyz;
        if (partial)
            u = min(uvec3(255u), ((u * unpremultiply) & 0xFFFFu) >> 8);
        p = uvec4((k * tableEntry(int(u.x), 0)) >> 8, (k * tableEntry(int(u.y), 8)) >> 8,
            (k * tableEntry(int(u.z), 16)) >> 8, alpha);
    } else {
        p = uvec4(tableEntry(int(p.x), 0), tableEntry(int(p.y), 8), tableEntry(int(p.z), 16), tableEntry(int(p.w), 24));
    }
    return p.w << 24 | p.z << 16 | p.y << 8 | p.x;
}

void main()
{
    uint word = shadeProgram();
    if (colourTable.x >= 0)
        word = tabledWord(word);
    result = texelOf(word);
}
)";

// A Pixels state drawing texture, which holds the device pixels of area.
void setPixelsState(GPUFillState& state, uint32_t texture, const foundation::SRECT& area)
{
    // The offsets move the area's first device pixel to texel 0: with xmin at 40, device pixel 45
    // reads column 5. The linear part of the map stays as the state already has it.
    state.kind = GPUFillState::Kind::Pixels;
    state.texture = texture;
    state.textureWidth = area.xmax - area.xmin;
    state.textureHeight = area.ymax - area.ymin;
    state.mapping[4] = float(-area.xmin);
    state.mapping[5] = float(-area.ymin);
}

// Whether GL makes a shader fill's pixels as the raster does: a program translated, sampling
// byte images among the interpreter's inputs (which end at the first slot without pixels: a
// sample beyond them abandons the row) that fit GL's textures. A colour table after it is
// applied by the fill's program.
bool gpuRunsShaderFill(const ShaderFillData& data, int32_t largestTexture)
{
    const std::shared_ptr<const bitmap::ShaderProgram>& program = data.inputs.program;
    if (!program || program->isEmpty() || !program->glsl().translated())
        return false;
    const uint16_t sampled = program->glsl().sampledSlots;
    // The walk ends past the highest sampled slot. With slots 1 and 3 sampled it visits 1, 2 and
    // 3: slot 2 has to have pixels though the program never reads it, but its kind and size are
    // not checked.
    for (int slot = 1; slot < bitmap::kShaderTextureSlots && (sampled >> slot); ++slot) {
        const bitmap::ShaderTexture& texture = data.inputs.textures[size_t(slot)];
        if (!texture.pixels)
            return false;
        if (!(sampled & (1u << slot)))
            continue;
        // shaderFillState uploads the rows where they lie, giving GL the stride in whole pixels: a
        // stride of 402 bytes has no such number, and one shorter than the row would make rows
        // overlap.
        if (texture.kind() != bitmap::ShaderPixelKind::Bytes || texture.width <= 0 || texture.height <= 0
            || texture.width > largestTexture || texture.height > largestTexture || texture.rowStride() % 4
            || texture.rowStride() < uint32_t(texture.width) * 4)
            return false;
    }
    return true;
}

} // namespace

// A mesh of the cache: one fill's trapezoids in a GL buffer.
class GPUMesh final : public GPUCacheEntry {
public:
    // Makes GL calls, so the context has to be current. An empty tessellation gets no buffer, but
    // the mesh still goes into the cache, so a fill without triangles is not tessellated again at
    // each pass.
    GPUMesh(platform::PlatformGLContext& gl, GLStateRecord& state, const GPUTessellation& tessellation)
        : m_gl(gl)
        , m_state(state)
        , raising(tessellation.raisingVertices)
        , lowering(tessellation.loweringVertices)
        , evenOdd(tessellation.evenOdd)
        , cover { tessellation.coverXMin, tessellation.coverYMin, tessellation.coverXMax, tessellation.coverYMax }
        , m_bytes(tessellation.byteSize())
    {
        if (tessellation.isEmpty())
            return;
        glGenBuffers(1, &buffer);
        m_state.bindArrayBuffer(buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_bytes), tessellation.vertices.data(), GL_STATIC_DRAW);
    }
    // The record lets go of the name before GL deletes it, because GL may give the same number to
    // a later buffer. If the context cannot be made current the delete is skipped.
    ~GPUMesh() override
    {
        if (!buffer)
            return;
        m_state.forgetBuffer(buffer);
        if (m_gl.makeCurrent())
            glDeleteBuffers(1, &buffer);
    }
    // The object's own size is added so that empty meshes weigh in the cache's budget too.
    // GPUCache reads this once, when the entry is added, and takes the same figure off at
    // eviction.
    size_t byteSize() const override { return m_bytes + sizeof(*this); }

    platform::PlatformGLContext& m_gl;
    GLStateRecord& m_state;
    GLuint buffer { 0 };
    // Vertex counts, not triangle counts. In the buffer the raising vertices come first and the
    // lowering ones start at index raising, as countInStencil draws them.
    uint32_t raising;
    uint32_t lowering;
    bool evenOdd;
    // The mesh's extent in sub-pixels as left, top, right, bottom. A foundation::SRECT is written
    // in another order here: xmin, xmax, ymin, ymax.
    float cover[4];

private:
    size_t m_bytes;
};

// A fill of the pass: what paints it, its triangles, and the clips it is seen through (groups
// [clipFirst, clipFirst + clipCount) of m_passClipGroups).
struct GPUDrawingContext::PassFill {
    GPUFillState state;
    // Owned by m_cache. The pointer lasts until that cache ends its frame, since adding meshes
    // under other keys evicts nothing.
    GPUMesh* mesh;
    uint32_t clipFirst;
    uint32_t clipCount;
    // A triangle of a drawTriangles command (RColor::mesh), and its number there.
    const TriangleMesh* triangles;
    int32_t triangle;
};

// Consecutive fills of the pass [first, first + count) drawn as one mesh: vertices
// [vertexFirst, vertexFirst + vertexCount) of the pass's mesh buffer, reaching cover.
struct GPUDrawingContext::PassMesh {
    size_t first;
    size_t count;
    uint32_t vertexFirst;
    uint32_t vertexCount;
    float cover[4];
};

// A texture of the texture cache: a bitmap's sampled level (its colour table applied) while its
// pixels keep their content stamp, or a gradient's ramp, which the entry keeps alive so that
// no other ramp can take its address (the key) while the texture is kept.
class GPUTextureEntry final : public GPUCacheEntry {
public:
    GPUTextureEntry(platform::PlatformGLContext& gl, GLStateRecord& state)
        : m_gl(gl)
        , m_state(state)
    {
        // Only the name is made here. Width and height have to be set before the entry goes into
        // the cache, which asks for byteSize once, on adding.
        glGenTextures(1, &texture);
    }
    ~GPUTextureEntry() override
    {
        m_state.forgetTexture(texture);
        if (m_gl.makeCurrent()) {
            canvas.reset();
            glDeleteTextures(1, &texture);
        } else {
            // Without the context its objects cannot be deleted: they go with it.
            (void)canvas.release();
        }
    }
    // Four bytes a texel: a 256 x 256 level counts 262144 bytes and the object itself.
    size_t byteSize() const override { return size_t(width) * size_t(height) * 4 + sizeof(*this); }

    GLuint texture { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    // The content stamp of the bitmap whose pixels the texture holds. paintSurfacePass sets it to
    // 0 while it draws, and 0 there and in surfaceScrolled means that the texture may not be taken
    // as current.
    uint64_t stamp { 0 };
    std::shared_ptr<const GradientRamp> ramp;
    // A cached surface's texture as a canvas (its pixels drawn, scrolled and read in GL).
    std::unique_ptr<GLES2TextureCanvas> canvas;

private:
    platform::PlatformGLContext& m_gl;
    GLStateRecord& m_state;
};

namespace {

// 64-bit FNV-1a over bytes, continued from a previous value.
uint64_t gpuHashBytes(uint64_t hash, const void* bytes, size_t count)
{
    // The result depends on the order of the bytes, and no lengths are mixed in, so callers have
    // to hash fields of fixed size in a fixed order. A count of 0 returns the hash unchanged.
    const auto* at = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ at[i]) * 0x100000001B3ull;
    return hash;
}

constexpr uint64_t kGPUHashStart = 0xCBF29CE484222325ull;

// The texture cache's key of a bitmap level seen through a colour table (or none).
uint64_t gpuBitmapTextureKey(const bitmap::SBitmapCore* core, const ColourTable* table)
{
    // Bitmaps and ramps share m_textureCache and are both keyed by address; the leading kind byte,
    // 1 here and 2 for ramps, tells a bitmap from a ramp when the addresses agree.
    const uint8_t kind = 1;
    uint64_t hash = gpuHashBytes(kGPUHashStart, &kind, 1);
    // Hashes the pointer, not what it points to: new pixels in the same core keep the key, and the
    // entry's stamp tells whether the texture is up to date.
    hash = gpuHashBytes(hash, &core, sizeof core);
    // The table goes in by its contents, so equal tables at different addresses share a texture.
    // Without a table the key is the one paintSurfacePass, surfaceScrolled and filterSurface ask
    // for, which is how a surface drawn in GL is found again when it is painted as a bitmap.
    if (table) {
        hash = gpuHashBytes(hash, table->red, sizeof table->red);
        hash = gpuHashBytes(hash, table->green, sizeof table->green);
        hash = gpuHashBytes(hash, table->blue, sizeof table->blue);
        hash = gpuHashBytes(hash, table->alpha, sizeof table->alpha);
        hash = gpuHashBytes(hash, &table->mode, sizeof table->mode);
        hash = gpuHashBytes(hash, &table->alphaMultiplier, sizeof table->alphaMultiplier);
    }
    return hash;
}

uint64_t gpuRampTextureKey(const GradientRamp* ramp)
{
    const uint8_t kind = 2;
    return gpuHashBytes(gpuHashBytes(kGPUHashStart, &kind, 1), &ramp, sizeof ramp);
}

// Whether a copy of the level's pixels can be kept: pixels of its own, which change only with
// its content stamp, and no decoder writing them now. A canvas's pixels (a text field's) and a
// frame source's (video) change behind the core's back and are converted at every use.
bool gpuKeepsBitmapTexture(bitmap::SBitmapCore* core)
{
    if (!core || core->canvasView() || core->format() == bitmap::kBitmapFormatFrameSource)
        return false;
    // The decoder's flags are read under the core's own mutex. The answer holds for this moment:
    // it decides between a kept texture and a pass texture filled anew.
    std::lock_guard<std::recursive_mutex> hold(core->mutex);
    return !core->decodeRunning && !core->decodeQueued;
}

} // namespace

// Returns null with a reason when the context is too old or when a program or the sample target
// cannot be made. A context that fails in build is destroyed on return, so the destructor also has
// to deal with one that is half built.
std::unique_ptr<GPUDrawingContext> GPUDrawingContext::create(platform::PlatformGLContext& gl, std::string& reason)
{
    if (!gl.isValid() || gl.glesMajorVersion() < 3) {
        reason = "drawing the display list needs a GL ES 3 context";
        return nullptr;
    }
    std::unique_ptr<GPUDrawingContext> context(new GPUDrawingContext(gl));
    if (!context->enterGL() || !context->build(reason))
        return nullptr;
    return context;
}

GPUDrawingContext::GPUDrawingContext(platform::PlatformGLContext& gl)
    : m_gl(gl)
{
}

// Makes the context current, then claims the GL state shared with other users of the context. When
// the claim reports true, the record of what is bound and enabled is emptied, so the next calls
// set GL state again instead of relying on values others may have changed. GL work that skips this
// could act on a stale record.
bool GPUDrawingContext::enterGL()
{
    if (!m_gl.makeCurrent())
        return false;
    if (m_gl.sharedGLState().claim(platform::SharedGLState::DisplayListDrawing, this))
        m_state.clear();
    return true;
}

GPUDrawingContext::~GPUDrawingContext()
{
    if (!enterGL())
        return;
    // The entries go while the context is current and m_state still exists, as their destructors
    // use both.
    m_cache.clear();
    m_textureCache.clear();
    freeTarget();
    m_filters.reset();
    m_shaderFills.reset();
    m_state.forgetFramebuffer(m_shaderFillFramebuffer);
    if (m_shaderFillFramebuffer)
        glDeleteFramebuffers(1, &m_shaderFillFramebuffer);
    std::vector<uint32_t> shaderTextures(m_shaderInputs.begin(), m_shaderInputs.end());
    shaderTextures.push_back(m_shaderRowStarts);
    for (uint32_t texture : shaderTextures) {
        m_state.forgetTexture(texture);
        if (texture)
            glDeleteTextures(1, &texture);
    }
    m_state.forgetFramebuffer(m_surfaceFramebuffer);
    if (m_surfaceFramebuffer)
        glDeleteFramebuffers(1, &m_surfaceFramebuffer);
    if (!m_textures.empty())
        glDeleteTextures(GLsizei(m_textures.size()), m_textures.data());
    glDeleteFramebuffers(1, &m_tileFramebuffer);
    glDeleteTextures(1, &m_tileColour);
    glDeleteRenderbuffers(1, &m_tileStencil);
    glDeleteBuffers(1, &m_quadBuffer);
    m_state.forgetBuffer(m_meshBuffer);
    if (m_meshBuffer)
        glDeleteBuffers(1, &m_meshBuffer);
    if (m_backdrop)
        glDeleteTextures(1, &m_backdrop);
    for (GLuint program : { m_stencilProgram, m_fillProgram, m_resolveProgram }) {
        if (program)
            glDeleteProgram(program);
    }
}

bool GPUDrawingContext::build(std::string& reason)
{
    std::string log;
    // The three programs built here have position at attribute 0, so drawQuad and countInStencil
    // set up that one attribute whichever of them is bound.
    m_stencilProgram = linkGLSLProgram(kTileQuadVertexSource, kGPUStencilFragmentSource, { { 0, "position" } }, log);
    m_fillProgram = linkGLSLProgram(kGPUFillVertexSource, kGPUFillFragmentSource,
        { { 0, "position" }, { kFillMappingAttribute, "fillMapping" }, { kFillMappingAttribute + 1, "fillTranslation" },
            { kFillMappingAttribute + 2, "projectiveRow0" }, { kFillMappingAttribute + 3, "projectiveRow1" },
            { kFillMappingAttribute + 4, "projectiveRow2" } },
        log);
    m_resolveProgram = linkGLSLProgram(kTileQuadVertexSource, kGPUResolveFragmentSource, { { 0, "position" } }, log);
    if (!m_stencilProgram || !m_fillProgram || !m_resolveProgram) {
        reason = "the display list's GL programs do not build: " + log;
        return false;
    }
    m_stencilTile = glGetUniformLocation(m_stencilProgram, "tile");
    m_fillTile = glGetUniformLocation(m_fillProgram, "tile");
    m_resolveTile = glGetUniformLocation(m_resolveProgram, "tile");
    m_resolveOrigin = glGetUniformLocation(m_resolveProgram, "origin");
    m_resolveFactor = glGetUniformLocation(m_resolveProgram, "factor");
    m_resolveSamples = glGetUniformLocation(m_resolveProgram, "samples");
    m_fillKind = glGetUniformLocation(m_fillProgram, "kind");
    m_fillColour = glGetUniformLocation(m_fillProgram, "colour");
    m_fillBoxMatrix = glGetUniformLocation(m_fillProgram, "boxMatrix");
    m_fillBoxOffsets = glGetUniformLocation(m_fillProgram, "boxOffsets");
    m_fillBoxImage = glGetUniformLocation(m_fillProgram, "boxImage");
    m_fillOrigin = glGetUniformLocation(m_fillProgram, "origin");
    m_fillFactor = glGetUniformLocation(m_fillProgram, "factor");
    m_fillGradient = glGetUniformLocation(m_fillProgram, "gradient");
    m_fillImageSize = glGetUniformLocation(m_fillProgram, "imageSize");
    m_fillSmoothing = glGetUniformLocation(m_fillProgram, "smoothing");
    m_fillOpaque = glGetUniformLocation(m_fillProgram, "opaque");
    m_fillAlphaAsColour = glGetUniformLocation(m_fillProgram, "alphaAsColour");
    m_fillRamp = glGetUniformLocation(m_fillProgram, "ramp");
    m_fillImage = glGetUniformLocation(m_fillProgram, "image");
    m_fillBlendMode = glGetUniformLocation(m_fillProgram, "blendMode");
    m_fillBackdrop = glGetUniformLocation(m_fillProgram, "backdrop");
    // Unit 0 the ramp, unit 1 the bitmap, unit 2 the backdrop, for good.
    m_state.useProgram(m_fillProgram);
    glUniform1i(m_fillRamp, 0);
    glUniform1i(m_fillImage, 1);
    glUniform1i(m_fillBackdrop, 2);
    m_state.useProgram(m_resolveProgram);
    glUniform1i(m_resolveSamples, 0);
    // The copy of the last uniforms describes nothing yet, so the first fill sets them whatever it
    // holds.
    m_fillUniformsKnown = false;

    glGenBuffers(1, &m_quadBuffer);
    glGenFramebuffers(1, &m_tileFramebuffer);
    glGenTextures(1, &m_tileColour);
    m_state.bindTexture(0, m_tileColour);
    setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTileSubPixels, kTileSubPixels, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &m_tileStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, m_tileStencil);
    // Eight bits of stencil: an unclipped fill counts in all of them, a clipped one in the low
    // six, with the upper two marking a clip's parts and the inside.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, kTileSubPixels, kTileSubPixels);
    m_state.bindFramebuffer(m_tileFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_tileColour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_tileStencil);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_state.bindFramebuffer(0);
    if (!complete || glGetError() != GL_NO_ERROR) {
        reason = "the GL ES context refuses the display list's sample target";
        return false;
    }
    return true;
}

// Needs the context current. The texture is deleted only when makeOwnTarget made it; one handed to
// setTarget stays the caller's. With the fields at 0 the early return of setTarget cannot match,
// and paintPass refuses until a new target is set.
void GPUDrawingContext::freeTarget()
{
    m_state.forgetFramebuffer(m_targetFramebuffer);
    glDeleteFramebuffers(1, &m_targetFramebuffer);
    m_targetFramebuffer = 0;
    m_state.forgetTexture(m_target);
    if (m_ownTarget)
        glDeleteTextures(1, &m_target);
    m_target = 0;
    m_ownTarget = false;
    m_targetWidth = 0;
    m_targetHeight = 0;
}

bool GPUDrawingContext::setTarget(uint32_t texture, int32_t width, int32_t height)
{
    if (texture == m_target && width == m_targetWidth && height == m_targetHeight && m_targetFramebuffer)
        return true;
    if (!enterGL())
        return false;
    freeTarget();
    // By now the old target is gone: a texture of 0 or an empty size thus serves to drop the
    // target, and the answer is still false.
    if (!texture || width <= 0 || height <= 0)
        return false;
    glGenFramebuffers(1, &m_targetFramebuffer);
    m_state.bindFramebuffer(m_targetFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_state.bindFramebuffer(0);
    if (!complete) {
        m_state.forgetFramebuffer(m_targetFramebuffer);
        glDeleteFramebuffers(1, &m_targetFramebuffer);
        m_targetFramebuffer = 0;
        return false;
    }
    m_target = texture;
    m_targetWidth = width;
    m_targetHeight = height;
    return true;
}

bool GPUDrawingContext::makeOwnTarget(int32_t width, int32_t height)
{
    if (m_ownTarget && width == m_targetWidth && height == m_targetHeight)
        return true;
    if (width <= 0 || height <= 0 || !enterGL())
        return false;
    freeTarget();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    m_state.bindTexture(0, texture);
    setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // setTarget frees the old target first, which clears m_ownTarget; the flag is therefore set
    // below, after it succeeds. Until then the texture belongs to this method, which deletes it on
    // failure. A new target's pixels are undefined until something is painted.
    if (glGetError() != GL_NO_ERROR || !setTarget(texture, width, height)) {
        m_state.forgetTexture(texture);
        glDeleteTextures(1, &texture);
        return false;
    }
    m_ownTarget = true;
    return true;
}

bool GPUDrawingContext::readTarget(std::vector<uint8_t>& rgba)
{
    if (!m_targetFramebuffer || !enterGL())
        return false;
    std::vector<uint32_t> pixels(size_t(m_targetWidth) * size_t(m_targetHeight));
    m_state.bindFramebuffer(m_targetFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The bytes are B, G, R, A: read as RGBA they land as the canvas's 0xAARRGGBB words.
    glReadPixels(0, 0, m_targetWidth, m_targetHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    m_state.bindFramebuffer(0);
    if (glGetError() != GL_NO_ERROR)
        return false;
    rgba.resize(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The target holds premultiplied colour and the caller gets straight colour. An
        // unpremultiplied word 0xFF102030 is stored as the bytes 10, 20, 30, FF in hexadecimal.
        uint32_t pixel = foundation::unpremultiplyPixel(pixels[i]);
        rgba[i * 4] = uint8_t(pixel >> 16);
        rgba[i * 4 + 1] = uint8_t(pixel >> 8);
        rgba[i * 4 + 2] = uint8_t(pixel);
        rgba[i * 4 + 3] = uint8_t(pixel >> 24);
    }
    return true;
}

uint32_t GPUDrawingContext::passTexture()
{
    // paintPass sets m_texturesUsed back to 0, which hands the same textures out again: their
    // contents last for one pass. A texture comes with the size and sampling of its last use, so
    // whoever takes it specifies its image anew.
    if (m_texturesUsed == m_textures.size()) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        m_textures.push_back(texture);
    }
    return m_textures[m_texturesUsed++];
}

// Prepares the fill program's own box averaging in the raster's 16.16 integers. False means that
// the shader might not give the raster's numbers, and fillStateOf has the raster make the pixels.
bool GPUDrawingContext::boxAverageState(const BitmapFillData& data, bool opaque, const GPUMesh& mesh,
    const foundation::SRECT& device, int32_t factor, GPUFillState& state)
{
    // Texels of other formats are read wider than bytes, and a colour table applies to the
    // average, not to the texels the texture holds.
    if (data.table || !data.sampled || data.sampled->format() != bitmap::kBitmapFormat32)
        return false;
    double coefficients[4];
    gpuMatrixCoefficients(data.sampling, coefficients);
    int64_t m[6];
    // Back to 16.16 integers, in the order a, b, c, d: u steps by m[0] across and m[2] down, v by
    // m[1] and m[3].
    for (int i = 0; i < 4; ++i)
        m[i] = int64_t(coefficients[i] * 65536.0);
    m[4] = int64_t(data.sampling.tx) + data.offsetX;
    m[5] = int64_t(data.sampling.ty) + data.offsetY;
    const int64_t limit = int64_t(64) << 16;
    // A box is as wide as the larger step of u, at most 64 texels, and as high as that of v.
    // Shrunk to a third, a is 3.0, m[0] is 196608 and the box spans three texels; at the limit the
    // shader's loops visit 65 texels each way, the first and last in part.
    const int64_t box[2] = { std::min<int64_t>(std::max<int64_t>(std::llabs(m[0]), std::llabs(m[2])), limit),
        std::min<int64_t>(std::max<int64_t>(std::llabs(m[1]), std::llabs(m[3])), limit) };
    // The raster's positions are 64-bit; GL's wrap at 32 bits, which gives the same numbers
    // wherever the position and the box's far side fit (checked at the covered area's corners,
    // where an affine map takes its extremes).
    foundation::SRECT area = coveredDevicePixels(mesh, device, factor);
    if (area.xmax <= area.xmin || area.ymax <= area.ymin)
        return false;
    for (int64_t x : { int64_t(area.xmin), int64_t(area.xmax) - 1 }) {
        for (int64_t y : { int64_t(area.ymin), int64_t(area.ymax) - 1 }) {
            const int64_t u = m[0] * x + m[2] * y + m[4], v = m[1] * x + m[3] * y + m[5];
            // The low end is checked at the box's start and the high end at its far side, because
            // boxes extend towards larger u and v.
            if (u < INT32_MIN || v < INT32_MIN || u + box[0] > INT32_MAX || v + box[1] > INT32_MAX)
                return false;
        }
    }
    for (int i = 0; i < 6; ++i) {
        if (m[i] < INT32_MIN || m[i] > INT32_MAX)
            return false;
        state.boxMap[i] = int32_t(m[i]);
    }
    state.boxSize[0] = int32_t(box[0]);
    state.boxSize[1] = int32_t(box[1]);
    state.boxRepeats = !(data.fillType & kBitmapClipped);
    state.boxCountsClear = !opaque;
    state.kind = GPUFillState::Kind::Boxes;
    ++m_counts.boxFills;
    return true;
}

// Turns one fill's paint into what the fill program needs. Returning false refuses the whole pass,
// with the reason in m_lastRefusal; paint that GL cannot make by itself is no refusal, its pixels
// being made by the raster instead.
bool GPUDrawingContext::fillStateOf(
    RColor& fill, const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor, GPUFillState& state)
{
    switch (fill.blend) {
    case kBlendOpaque:
    case kBlendNormal:
    case kBlendLayer:
    case kBlendMultiply:
    case kBlendScreen:
    case kBlendAdd:
    case kBlendSubtract:
    case kBlendInvert:
    case kBlendAlpha:
    case kBlendErase:
    case kBlendLighten:
    case kBlendDarken:
    case kBlendDifference:
    case kBlendOverlay:
    case kBlendHardLight:
    case kBlendShader:
        break;
    default:
        m_lastRefusal = "a fill with blend mode " + std::to_string(fill.blend);
        return false;
    }
    state = {};
    state.opaque = fill.blend == kBlendOpaque;
    state.blend = fill.blend;
    // Asked before any branch because it has a second effect: deferred pixels that GL cannot
    // sample directly are brought into memory, where the span code and the sampler below read
    // them.
    const uint32_t heldTexture = heldPixelsTexture(fill);
    if (fill.kind != RColor::kErase && fill.blend == kBlendShader) {
        // Without its shader the mode blends normally, as the raster's span form does.
        if (fill.blendShader) {
            shaderBlendState(fill, mesh, device, factor, state);
            return true;
        }
        state.blend = kBlendNormal;
    }
    switch (fill.kind) {
    case RColor::kSolid:
        state.kind = GPUFillState::Kind::Solid;
        state.colour[0] = fill.colour.blue / 255.0f;
        state.colour[1] = fill.colour.green / 255.0f;
        state.colour[2] = fill.colour.red / 255.0f;
        state.colour[3] = fill.colour.alpha / 255.0f;
        return true;
    case RColor::kGradient: {
        GradientFillData* data = fill.gradientData();
        if (!data || !data->ramp) {
            m_lastRefusal = "a gradient fill without its ramp";
            return false;
        }
        if (data->floatRamp) {
            producedPixelsState(fill, mesh, device, factor, state);
            return true;
        }
        state.kind = GPUFillState::Kind::Gradient;
        // u = (a x 256 >> 16) + (c y 256 >> 16) + tx with 16.16 a and c.
        double m[4];
        gpuMatrixCoefficients(data->deviceToGradient, m);
        // With a at 0.5, stored as 32768, pixel 10 gives 32768 * 10 * 256 >> 16 = 1280, the same
        // as 0.5 * 256 * 10.
        for (int i = 0; i < 4; ++i)
            state.mapping[i] = float(m[i] * 256.0);
        state.mapping[4] = float(data->deviceToGradient.tx);
        state.mapping[5] = float(data->deviceToGradient.ty);
        state.gradientType = data->type;
        // Keeps the two bits spreadIndex tests. Index 300 becomes 511 - 300 = 211 when mirrored
        // (4), 300 - 256 = 44 when repeated (8), and 256, the ramp's last entry, otherwise.
        state.spread = data->spread & 0x0C;
        state.focal = data->focal;
        state.texture = rampTexture(data->ramp);
        return true;
    }
    case RColor::kBitmap:
    case RColor::kTriangleBitmap: {
        BitmapFillData* data = fill.bitmapData();
        if (!data || !data->sampled || !data->sampler.isReady()) {
            // The raster paints a bitmap fill without pixels transparent.
            state.kind = GPUFillState::Kind::Solid;
            // The shader would otherwise turn the clear colour's alpha into 1.
            state.opaque = false;
            return true;
        }
        const bool perspective = fill.kind == RColor::kTriangleBitmap;
        const bool boxes = !perspective && gpuBitmapAveragesBoxes(*data);
        if (boxes && !boxAverageState(*data, fill.blend == kBlendOpaque, mesh, device, factor, state)) {
            producedPixelsState(fill, mesh, device, factor, state);
            return true;
        }
        if (!boxes)
            state.kind = perspective ? GPUFillState::Kind::Perspective : GPUFillState::Kind::Bitmap;
        int32_t width = data->sampler.width(), height = data->sampler.height();
        if (heldTexture) {
            m_state.bindTexture(0, heldTexture);
            state.texture = heldTexture;
            ++m_counts.heldTexturesSampled;
        } else {
            state.texture = bitmapTexture(*data, width, height);
        }
        state.textureWidth = width;
        state.textureHeight = height;
        state.smoothing = data->samplingFlags & 1;
        // The texture is bound on unit 0 now; a texture drawn by several fills takes each
        // one's sampling as it is drawn, since the fills' states are made before any draws.
        state.wrap = data->fillType & kBitmapClipped ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        if (perspective) {
            std::transform(data->projective, data->projective + 9, state.projective, [](double v) { return float(v); });
            ++m_counts.perspectiveFills;
            return true;
        }
        // u = (a x + c y + tx + offsetX) / 65536 texels of the sampled level.
        double m[4];
        gpuMatrixCoefficients(data->sampling, m);
        for (int i = 0; i < 4; ++i)
            state.mapping[i] = float(m[i]);
        // Added as doubles and divided before the narrowing: a float keeps 24 bits, too few for a
        // large 16.16 offset. A translation of 98304 with an offset of 32768 gives 2.0 texels.
        state.mapping[4] = float((double(data->sampling.tx) + data->offsetX) / 65536.0);
        state.mapping[5] = float((double(data->sampling.ty) + data->offsetY) / 65536.0);
        return true;
    }
    case RColor::kShader:
        if (!shaderFillState(fill, mesh, device, factor, state))
            producedPixelsState(fill, mesh, device, factor, state);
        return true;
    case RColor::kErase:
        // The raster clears the span under an erase fill, whatever its blend mode.
        state.kind = GPUFillState::Kind::Solid;
        state.opaque = false;
        state.blend = kBlendNormal;
        state.replaces = true;
        return true;
    case RColor::kGlyph:
    case RColor::kGlyphOver:
        // The raster's span code gives a glyph fill clear pixels (text reaches both renderers
        // as shapes), which its blend mode then meets as any other fill's.
        state.kind = GPUFillState::Kind::Solid;
        state.opaque = false;
        return true;
    default:
        m_lastRefusal = "a fill of kind " + std::to_string(fill.kind);
        return false;
    }
}

uint32_t GPUDrawingContext::heldPixelsTexture(RColor& fill)
{
    if (fill.kind != RColor::kBitmap && fill.kind != RColor::kTriangleBitmap)
        return 0;
    BitmapFillData* data = fill.bitmapData();
    bitmap::SBitmapCore* sampled = data ? data->sampled : nullptr;
    bitmap::DeferredPixels* deferred = sampled ? sampled->deferredPixels() : nullptr;
    if (!deferred)
        return 0;
    // The held texture has the bitmap's plain pixels, so it serves a fill that samples them as
    // they are: not through a colour table, not into a shader blend, which works on spans, and not
    // by box averages. A perspective fill skips the box test, as it is never averaged.
    const bool asHeld = !data->table && !(fill.blend == kBlendShader && fill.blendShader)
        && (fill.kind == RColor::kTriangleBitmap || !gpuBitmapAveragesBoxes(*data));
    if (uint32_t texture = asHeld ? deferred->glTexture(m_shareGroup) : 0)
        return texture;
    sampled->makeDeferredPixels();
    return 0;
}

// Writes the level into m_upload as tightly packed words, going through the sampler so that the
// source format does not matter to the upload. The colour table is applied a row at a time, before
// packing.
void GPUDrawingContext::convertBitmapTexels(BitmapFillData& data, int32_t width, int32_t height)
{
    m_upload.resize(size_t(width) * size_t(height));
    std::vector<SpanPixel> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            row[size_t(x)] = data.sampler.texel(x, y);
        if (data.table)
            applyColourTable(*data.table, row.data(), width);
        uint32_t* to = m_upload.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
            to[x] = packGPUSpanPixel(row[size_t(x)]);
    }
    ++m_counts.bitmapsUploaded;
}

uint32_t GPUDrawingContext::bitmapTexture(BitmapFillData& data, int32_t width, int32_t height)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!gpuKeepsBitmapTexture(data.sampled)) {
        convertBitmapTexels(data, width, height);
        uint32_t texture = passTexture();
        m_state.bindTexture(0, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_upload.data());
        return texture;
    }
    // Read before the pixels: if they change while they are converted, the entry keeps the older
    // stamp and the next use converts them again.
    uint64_t stamp = data.sampled->contentStamp();
    uint64_t key = gpuBitmapTextureKey(data.sampled, data.table.get());
    // The casts hold because m_textureCache is given GPUTextureEntry objects and m_cache GPUMesh
    // objects, nothing else.
    auto* entry = static_cast<GPUTextureEntry*>(m_textureCache.find(key));
    if (entry && entry->stamp == stamp && entry->width == width && entry->height == height) {
        ++m_counts.bitmapsReused;
        m_state.bindTexture(0, entry->texture);
        return entry->texture;
    }
    convertBitmapTexels(data, width, height);
    if (entry && entry->width == width && entry->height == height) {
        // The same level with other pixels: its texture takes them in place.
        m_state.bindTexture(0, entry->texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_upload.data());
    } else {
        auto made = std::make_unique<GPUTextureEntry>(m_gl, m_state);
        made->width = width;
        made->height = height;
        m_state.bindTexture(0, made->texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_upload.data());
        // Adding under the key destroys an entry of another size there, so entry has to be taken
        // from the result.
        entry = static_cast<GPUTextureEntry*>(m_textureCache.add(key, std::move(made)));
    }
    entry->stamp = stamp;
    return entry->texture;
}

uint32_t GPUDrawingContext::rampTexture(const std::shared_ptr<const GradientRamp>& ramp)
{
    uint64_t key = gpuRampTextureKey(ramp.get());
    auto* entry = static_cast<GPUTextureEntry*>(m_textureCache.find(key));
    if (entry && entry->ramp == ramp)
        return entry->texture;
    auto made = std::make_unique<GPUTextureEntry>(m_gl, m_state);
    made->width = kRampEntries;
    made->height = 1;
    made->ramp = ramp;
    m_state.bindTexture(0, made->texture);
    setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kRampEntries, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, ramp->colours.data());
    return static_cast<GPUTextureEntry*>(m_textureCache.add(key, std::move(made)))->texture;
}

foundation::SRECT GPUDrawingContext::coveredDevicePixels(
    const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor) const
{
    // From sub-pixels to whole device pixels, outwards: at factor 4 a mesh from 10.5 to 33 covers
    // 2.6 to 8.25, so pixels 2 to 8, with 9 as the exclusive end. Then cut to the area being
    // painted.
    int32_t x1 = std::max(device.xmin, int32_t(std::floor(mesh.cover[0] / float(factor))));
    int32_t y1 = std::max(device.ymin, int32_t(std::floor(mesh.cover[1] / float(factor))));
    int32_t x2 = std::min(device.xmax, int32_t(std::ceil(mesh.cover[2] / float(factor))));
    int32_t y2 = std::min(device.ymax, int32_t(std::ceil(mesh.cover[3] / float(factor))));
    if (x2 <= x1 || y2 <= y1)
        return { 0, 0, 0, 0 };
    return { x1, x2, y1, y2 };
}

void GPUDrawingContext::shaderBlendState(
    RColor& fill, const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor, GPUFillState& state)
{
    // A shader blend needs what lies beneath, which does not exist until the fills before it are
    // drawn. So the fill's own pixels are made now, at device resolution, and the blending waits
    // for blendSamplesByShader in drawTiles.
    foundation::SRECT area = coveredDevicePixels(mesh, device, factor);
    ShaderSource source { area.xmin, area.ymin, area.xmax - area.xmin, area.ymax - area.ymin, {} };
    source.pixels.resize(size_t(source.width) * size_t(source.height));
    for (int32_t y = 0; y < source.height; ++y)
        fill.produceSpan(area.xmin, area.xmax, area.ymin + y, source.pixels.data() + size_t(y) * size_t(source.width));
    state.kind = GPUFillState::Kind::Samples;
    state.replaces = true;
    state.blendShader = fill.blendShader;
    // An index rather than a pointer, because m_shaderSources may move its elements as it grows.
    state.shaderSource = int32_t(m_shaderSources.size());
    m_shaderSources.push_back(std::move(source));
}

// Reads the tile's samples back, runs the blend shader over them row by row on the processor and
// uploads the result to a pass texture, a new one for each tile the fill touches. The tile's
// framebuffer has to be bound, with the earlier fills already drawn. False leaves the tile's
// colours as they were.
bool GPUDrawingContext::blendSamplesByShader(
    GPUFillState& state, const float quad[4], int32_t left, int32_t top, int32_t width, int32_t height, int32_t factor)
{
    const ShaderSource& source = m_shaderSources[size_t(state.shaderSource)];
    // The tile's samples under the quad, in the tile's pixels (rows from the top sub-pixel row).
    int32_t x1 = std::max(0, int32_t(std::floor(quad[0])) - left);
    int32_t y1 = std::max(0, int32_t(std::floor(quad[1])) - top);
    int32_t x2 = std::min(width, int32_t(std::ceil(quad[2])) - left);
    int32_t y2 = std::min(height, int32_t(std::ceil(quad[3])) - top);
    if (x2 <= x1 || y2 <= y1 || source.width <= 0)
        return false;
    int32_t columns = x2 - x1, rows = y2 - y1;
    m_samples.resize(size_t(columns) * size_t(rows));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The bytes are B, G, R, A: read as RGBA they are the words 0xAARRGGBB.
    glReadPixels(x1, y1, columns, rows, GL_RGBA, GL_UNSIGNED_BYTE, m_samples.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    std::vector<SpanPixel> own(static_cast<size_t>(columns)), beneath(static_cast<size_t>(columns));
    for (int32_t row = 0; row < rows; ++row) {
        int32_t deviceY = (top + y1 + row) / factor - source.y;
        uint32_t* samples = m_samples.data() + size_t(row) * size_t(columns);
        for (int32_t column = 0; column < columns; ++column) {
            // Samples of one device pixel share its source colour: at factor 4, with left 256 and
            // x1 10, column 3 is sub-pixel 269, hence pixel 67, as are 268 to 271.
            int32_t deviceX = (left + x1 + column) / factor - source.x;
            bool inside = deviceX >= 0 && deviceX < source.width && deviceY >= 0 && deviceY < source.height;
            own[size_t(column)] = inside ? source.pixels[size_t(deviceY) * size_t(source.width) + size_t(deviceX)] : SpanPixel {};
            beneath[size_t(column)] = SpanPixel::fromArgb(samples[column]);
        }
        // The results come back in beneath, which is what gets packed below.
        state.blendShader->blendSpan(own.data(), beneath.data(), columns, false);
        for (int32_t column = 0; column < columns; ++column)
            samples[column] = packGPUSpanPixel(beneath[size_t(column)]);
    }
    state.texture = passTexture();
    state.textureWidth = columns;
    state.textureHeight = rows;
    // In tile pixels, unlike a Pixels state's offsets: the shader subtracts them from the
    // fragment's own position, so each sample gets its own texel.
    state.mapping[4] = float(x1);
    state.mapping[5] = float(y1);
    m_state.bindTexture(0, state.texture);
    setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, columns, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_samples.data());
    return glGetError() == GL_NO_ERROR;
}

// Renders the fill's device pixels into a pass texture with a program translated from its shader,
// after which they are drawn like pixels the raster produced. A false return has changed nothing
// in state, and the caller falls back on producedPixelsState.
bool GPUDrawingContext::shaderFillState(
    RColor& fill, const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor, GPUFillState& state)
{
    const ShaderFillData* data = fill.shaderData();
    if (!m_shadersInGL || !data)
        return false;
    if (!m_largestTexture)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_largestTexture);
    if (!gpuRunsShaderFill(*data, m_largestTexture))
        return false;
    const foundation::SRECT area = coveredDevicePixels(mesh, device, factor);
    if (area.xmax <= area.xmin || area.ymax <= area.ymin)
        return false;
    if (!m_shaderFills) {
        std::vector<std::string> samplers { "rowStarts" };
        // The samplers' order is their unit: rowStarts on 0, then the input of slot n on unit n,
        // which is where the loop below binds it.
        for (int slot = 1; slot < bitmap::kShaderTextureSlots; ++slot)
            samplers.push_back("inputs[" + std::to_string(slot - 1) + "]");
        // The order of these names is the order of program->locations: tile 0, span 1, steps 2,
        // colourTable 3.
        m_shaderFills = std::make_unique<GPUShaderPrograms>(m_state,
            std::string(kGPUFilterWordFunctions) + kShaderFillUniformsSource, kShaderFillFunctionsSource,
            std::vector<std::string> { "tile", "span", "steps", "colourTable" }, std::move(samplers));
    }
    std::string reason;
    const GPUShaderPrograms::Program* program = m_shaderFills->programFor(data->inputs.program, reason);
    if (!program)
        return false;
    const int32_t width = area.xmax - area.xmin, height = area.ymax - area.ymin;
    const int32_t chunks = (width + kSpanChunk - 1) / kSpanChunk;
    // A colour table takes one more row, of 256 texels.
    const ColourTable* table = data->table.get();
    // Both uses share one texture, so it has to be wide enough for the chunks and for 256 table
    // entries.
    const int32_t rowsWidth = table ? std::max(chunks, 256) : chunks;
    const int32_t rows = table ? height + 1 : height;
    // Two words a texel. Zeros fill what neither use writes: the ends of shorter rows and the
    // second word of each table entry.
    m_upload.assign(size_t(rowsWidth) * size_t(rows) * 2, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t chunk = 0; chunk < chunks; ++chunk) {
            float u, v;
            data->chunkStart(area.xmin + chunk * kSpanChunk, area.ymin + y, u, v);
            uint32_t* texel = m_upload.data() + (size_t(y) * size_t(rowsWidth) + size_t(chunk)) * 2;
            // The floats travel as their bits in an integer texture, so that sampling cannot alter
            // them and the shader's word arithmetic starts from the exact values chunkStart gave.
            texel[0] = std::bit_cast<uint32_t>(u);
            texel[1] = std::bit_cast<uint32_t>(v);
        }
    }
    if (table) {
        uint32_t* texel = m_upload.data() + size_t(height) * size_t(rowsWidth) * 2;
        for (size_t i = 0; i < 256; ++i)
            texel[2 * i] = uint32_t(table->alpha[i]) << 24 | uint32_t(table->red[i]) << 16
                | uint32_t(table->green[i]) << 8 | table->blue[i];
    }
    if (!m_shaderRowStarts)
        glGenTextures(1, &m_shaderRowStarts);
    m_state.bindTexture(0, m_shaderRowStarts);
    setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32UI, rowsWidth, rows, 0, GL_RG_INTEGER, GL_UNSIGNED_INT, m_upload.data());
    const uint16_t sampled = data->inputs.program->glsl().sampledSlots;
    for (int slot = 1; slot < bitmap::kShaderTextureSlots; ++slot) {
        if (!(sampled & (1u << slot)))
            continue;
        const bitmap::ShaderTexture& input = data->inputs.textures[size_t(slot)];
        uint32_t& texture = m_shaderInputs[size_t(slot - 1)];
        if (!texture)
            glGenTextures(1, &texture);
        m_state.bindTexture(uint32_t(slot), texture);
        setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
        // GL wants the row length in pixels. It is set back to 0 after the upload because the
        // other uploads here take rows as packed unless they set it.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(input.rowStride() / 4));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, input.width, input.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, input.pixels);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    setPixelsState(state, passTexture(), area);
    m_state.bindTexture(0, state.texture);
    setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Making the output texture took unit 0 from the row starts; bound again, they are readable
    // and the texture being drawn into is not sampled.
    m_state.bindTexture(0, m_shaderRowStarts);
    if (!m_shaderFillFramebuffer)
        glGenFramebuffers(1, &m_shaderFillFramebuffer);
    m_state.bindFramebuffer(m_shaderFillFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, state.texture, 0);
    m_state.viewport(0, 0, width, height);
    m_state.setEnabled(GLStateRecord::Capability::Blend, false);
    m_state.setEnabled(GLStateRecord::Capability::StencilTest, false);
    m_state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
    m_state.setEnabled(GLStateRecord::Capability::DepthTest, false);
    m_state.setEnabled(GLStateRecord::Capability::CullFace, false);
    m_state.colourMask(true);
    m_state.useProgram(program->glProgram);
    // Maps 0 to width and 0 to height onto GL's -1 to 1, so a pixel of the quad is a pixel of the
    // texture.
    glUniform4f(program->locations[0], 0, 0, 2.0f / float(width), 2.0f / float(height));
    glUniform2i(program->locations[1], width, kSpanChunk);
    // Along a row only x changes, so the steps are the inverse matrix's change of u and v for one
    // pixel across.
    glUniform2ui(program->locations[2], std::bit_cast<uint32_t>(float(data->inverse.getA())),
        std::bit_cast<uint32_t>(float(data->inverse.getB())));
    // Mode -1 keeps the table from being applied; otherwise the table's row lies just after the
    // last row of starts, at index height.
    glUniform3i(program->locations[3], table ? int32_t(table->mode) : -1, table ? table->alphaMultiplier : 0, height);
    glEnableVertexAttribArray(0);
    drawQuad(0, 0, float(width), float(height));
    m_state.bindFramebuffer(0);
    ++m_counts.shaderFillsInGL;
    return true;
}

// Has the raster's span code make the fill's pixels over the area its mesh covers and uploads
// them; the fallback for paint GL cannot reproduce. The samples of one device pixel share its one
// colour, while the fill's edges still come from the stencil.
void GPUDrawingContext::producedPixelsState(
    RColor& fill, const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor, GPUFillState& state)
{
    foundation::SRECT area = coveredDevicePixels(mesh, device, factor);
    if (area.xmax <= area.xmin || area.ymax <= area.ymin) {
        state.kind = GPUFillState::Kind::Solid;
        return;
    }
    int32_t x1 = area.xmin, x2 = area.xmax, y1 = area.ymin, y2 = area.ymax;
    int32_t width = x2 - x1, height = y2 - y1;
    m_upload.resize(size_t(width) * size_t(height));
    std::vector<SpanPixel> row(static_cast<size_t>(width));
    for (int32_t y = y1; y < y2; ++y) {
        fill.produceSpan(x1, x2, y, row.data());
        uint32_t* to = m_upload.data() + size_t(y - y1) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
            to[x] = packGPUSpanPixel(row[size_t(x)]);
    }
    setPixelsState(state, passTexture(), area);
    ++m_counts.fillsProduced;
    m_state.bindTexture(0, state.texture);
    setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_upload.data());
}

// Draws the fills of the raster that fall within rect into the current target. A first part
// gathers meshes, clips and paint without touching the target, and a refusal there leaves the
// picture as it was; drawTiles then does the drawing. An empty rect, or one outside the target,
// returns true with nothing drawn.
bool GPUDrawingContext::paintPass(CRaster& raster, const foundation::SRECT& rect)
{
    int32_t factor = raster.antialiasFactor();
    foundation::SRECT device = foundation::SRECT::intersect(rect, { 0, m_targetWidth, 0, m_targetHeight });
    // An empty reason keeps the one that fillStateOf has already put into m_lastRefusal.
    auto refuse = [&](const std::string& why) {
        if (!why.empty())
            m_lastRefusal = why;
        ++m_counts.passesRefused;
        return false;
    };
    if (!m_targetFramebuffer)
        return refuse("no stage picture to draw into");
    if (factor < 1 || factor > 4)
        return refuse("antialias factor " + std::to_string(factor));
    if (device.isEmpty() || device.xmax <= device.xmin || device.ymax <= device.ymin)
        return true;
    if (!enterGL())
        return refuse("the GL context cannot be made current");
    std::vector<GPUFillEdges> fills = GPUTessellator::collectFills(raster);
    // The lists of the pass before hold pointers to meshes that may be gone by now. They and the
    // pool of pass textures start anew, so one pass cannot run inside another.
    m_passFills.clear();
    m_passClipGroups.clear();
    m_passClipParts.clear();
    m_shaderSources.clear();
    m_texturesUsed = 0;
    // What lies outside the stage is never drawn: edges are cut a pixel beyond it.
    foundation::SRECT area { -factor, (m_targetWidth + 1) * factor, -factor, (m_targetHeight + 1) * factor };
    // A fill may be asked for several times, for itself or as a clip of many others; this keeps
    // its mesh for the pass so that its key is worked out once.
    std::vector<GPUMesh*> meshes(fills.size(), nullptr);
    GPUTessellation tessellation;
    auto meshOf = [&](size_t index) {
        if (!meshes[index]) {
            // The key is made with the area, which follows the target's size and the factor but
            // not rect: repainting another part of the stage asks for the same meshes.
            uint64_t key = GPUTessellator::fillKey(fills[index], area);
            auto* mesh = static_cast<GPUMesh*>(m_cache.find(key));
            if (!mesh) {
                GPUTessellator::buildFill(fills[index], area, tessellation);
                mesh = static_cast<GPUMesh*>(m_cache.add(key, std::make_unique<GPUMesh>(m_gl, m_state, tessellation)));
                ++m_counts.meshesBuilt;
            }
            meshes[index] = mesh;
        }
        return meshes[index];
    };
    // A clip is inside where its own edges or any of its member shapes (a mask's shapes) are.
    std::unordered_map<const RColor*, std::vector<size_t>> clipParts;
    for (size_t i = 0; i < fills.size(); ++i) {
        if (fills[i].mixedRules)
            return refuse("a fill counted by two rules");
        const RColor* fill = fills[i].fill;
        // Grouped by the clip they belong to before any fill is looked at, since a clip's shapes
        // may come later in the list than the fills it hides.
        if (fill->clipTarget)
            clipParts[fill->clipTarget].push_back(i);
        else if (fill->kind == RColor::kClip)
            clipParts[fill].push_back(i);
    }
    for (size_t i = 0; i < fills.size(); ++i) {
        RColor& fill = *fills[i].fill;
        // Clips and mask shapes are never painted themselves.
        if (fill.kind == RColor::kClip || fill.clipTarget)
            continue;
        PassFill item {};
        // The groups of this fill start at the end of the list; when the fill is given up below,
        // cutting the list back to here drops them.
        item.clipFirst = static_cast<uint32_t>(m_passClipGroups.size());
        bool hidden = false;
        // The chain ends at null or at the kClipChainEnd marker, which is not a colour to be
        // followed.
        for (const RColor* clip = fill.clipLink; clip && clip != kClipChainEnd; clip = clip->clipLink) {
            auto parts = clipParts.find(clip);
            // A clip with no shape in the pass hides what it clips.
            hidden = hidden || parts == clipParts.end();
            if (hidden)
                break;
            uint32_t first = static_cast<uint32_t>(m_passClipParts.size());
            for (size_t part : parts->second) {
                GPUMesh* mesh = meshOf(part);
                // A part without triangles is left out. If none remain, the group still counts
                // with 0 parts, and markClippedInside then finds nothing inside and hides the
                // fill.
                if (mesh->raising + mesh->lowering)
                    m_passClipParts.push_back(mesh);
            }
            m_passClipGroups.push_back({ first, static_cast<uint32_t>(m_passClipParts.size()) - first });
            ++item.clipCount;
        }
        if (hidden) {
            m_passClipGroups.resize(item.clipFirst);
            continue;
        }
        item.mesh = meshOf(i);
        if (!(item.mesh->raising + item.mesh->lowering)) {
            m_passClipGroups.resize(item.clipFirst);
            continue;
        }
        if (!fillStateOf(fill, *item.mesh, device, factor, item.state))
            return refuse({});
        item.triangles = fill.mesh;
        item.triangle = fill.meshTriangle;
        m_passFills.push_back(item);
    }
    gatherPassMeshes();
    foundation::SRECT subPixels { device.xmin * factor, device.xmax * factor, device.ymin * factor, device.ymax * factor };
    if (!drawTiles(subPixels, factor))
        return refuse("GL failed drawing the pass");
    ++m_counts.passesDrawn;
    m_counts.fillsDrawn += m_passFills.size();
    return true;
}

namespace {

// A fill GL can draw as a triangle of a mesh: painted by its own colour, gradient or bitmap
// (not pixels made for the pass), blended by GL's blend functions in one draw, seen through no
// clip.
bool gpuFillDrawsInMesh(const GPUFillState& state)
{
    using Kind = GPUFillState::Kind;
    const bool kind = state.kind == Kind::Solid || state.kind == Kind::Gradient || state.kind == Kind::Bitmap
        || state.kind == Kind::Perspective;
    return kind && !state.replaces && !state.blendShader && !blendReadsBackdrop(state.blend)
        && state.blend != kBlendMultiply;
}

// Whether two triangles' fills paint alike but for their mappings.
bool gpuFillsPaintAlike(const GPUFillState& a, const GPUFillState& b)
{
    // The maps are left out because the vertices carry them; what is compared here becomes the
    // uniforms, texture and blending taken from the first triangle's state.
    return a.kind == b.kind && std::equal(a.colour, a.colour + 4, b.colour) && a.gradientType == b.gradientType
        && a.spread == b.spread && a.focal == b.focal && a.texture == b.texture && a.textureWidth == b.textureWidth
        && a.textureHeight == b.textureHeight && a.smoothing == b.smoothing && a.wrap == b.wrap && a.opaque == b.opaque
        && a.blend == b.blend;
}

} // namespace

// Joins runs of triangles of one command into meshes drawn at once, which saves a stencil count
// and a quad for each triangle. The result, m_passMeshes, is in the order of the fills, as
// drawTiles steps through both together.
void GPUDrawingContext::gatherPassMeshes()
{
    m_passMeshes.clear();
    m_meshVertices.clear();
    for (size_t i = 0; i < m_passFills.size();) {
        const PassFill& first = m_passFills[i];
        size_t end = i + 1;
        // A run goes on while the triangles are of the same command, unclipped and painted alike;
        // a fill from elsewhere in between ends it, which keeps the painting order.
        if (first.triangles && !first.clipCount && gpuFillDrawsInMesh(first.state)) {
            while (end < m_passFills.size() && m_passFills[end].triangles == first.triangles && !m_passFills[end].clipCount
                && gpuFillsPaintAlike(m_passFills[end].state, first.state))
                ++end;
        }
        // A triangle alone is drawn as any fill is.
        if (end - i < 2) {
            i = end;
            continue;
        }
        GPUMeshBuilder builder(*first.triangles);
        size_t added = i;
        // The builder may turn a triangle down; the run is cut there and what follows is tried
        // again from that one.
        while (added < end && builder.addTriangle(m_passFills[added].triangle, m_passFills[added].state))
            ++added;
        if (added - i >= 2) {
            PassMesh mesh { i, added - i, uint32_t(m_meshVertices.size() / GPUMeshBuilder::kFloatsPerVertex),
                builder.vertexCount(), {} };
            std::copy(builder.cover(), builder.cover() + 4, mesh.cover);
            m_meshVertices.insert(m_meshVertices.end(), builder.vertices().begin(), builder.vertices().end());
            m_passMeshes.push_back(mesh);
            m_counts.triangleMeshes++;
            m_counts.meshTriangles += added - i;
        }
        // With five triangles and the fourth turned down, the first three become a mesh and the
        // fourth starts the next run. When the very first is turned down, i + 1 keeps the loop
        // moving and that triangle is drawn by itself.
        i = std::max(added, i + 1);
    }
    if (m_meshVertices.empty())
        return;
    if (!m_meshBuffer)
        glGenBuffers(1, &m_meshBuffer);
    m_state.bindArrayBuffer(m_meshBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_meshVertices.size() * sizeof(float)), m_meshVertices.data(), GL_STREAM_DRAW);
}

void GPUDrawingContext::drawPassMesh(const PassMesh& mesh)
{
    constexpr GLsizei stride = GPUMeshBuilder::kFloatsPerVertex * sizeof(float);
    m_state.bindArrayBuffer(m_meshBuffer);
    // Seventeen floats a vertex, one after another: the position at 0, the map at 2, its
    // translation at 6 and the projective rows at 8, 11 and 14.
    const GLint sizes[] = { 2, 4, 2, 3, 3, 3 };
    size_t offset = size_t(mesh.vertexFirst) * size_t(stride);
    for (GLuint attribute = 0; attribute < 6; ++attribute) {
        if (attribute)
            glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, sizes[attribute], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        offset += size_t(sizes[attribute]) * sizeof(float);
    }
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(mesh.vertexCount));
    // Switched off so that the next quad reads the constant values setFillUniforms gives these
    // attributes instead of this buffer.
    for (GLuint attribute = 1; attribute < 6; ++attribute)
        glDisableVertexAttribArray(attribute);
}

// Draws with whatever program is bound. The corners go in strip order: top left, top right, bottom
// left, bottom right. Attribute 0 is pointed at the quad here and at a mesh in countInStencil, so
// each has to set it before drawing.
void GPUDrawingContext::drawQuad(float x1, float y1, float x2, float y2)
{
    const GLfloat corners[] = { x1, y1, x2, y1, x1, y2, x2, y2 };
    m_state.bindArrayBuffer(m_quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Sets what the fill program reads for one fill in one tile, apart from the tile uniform, which
// drawTiles sets. The program has to be bound first, as glUniform calls act on the bound one.
void GPUDrawingContext::setFillUniforms(const GPUFillState& state, float originX, float originY, int32_t factor)
{
    // The values are gathered here to be compared with those last sent. A uniform that varies by
    // fill has to be part of this struct, or a change in it alone would go unsent.
    FillUniforms values {};
    values.kind = int32_t(state.kind);
    std::copy(state.colour, state.colour + 4, values.colour);
    std::copy(state.boxMap, state.boxMap + 6, values.boxMap);
    std::copy(state.boxSize, state.boxSize + 2, values.boxMap + 6);
    values.boxImage[0] = state.textureWidth;
    values.boxImage[1] = state.textureHeight;
    values.boxImage[2] = state.boxRepeats;
    values.boxImage[3] = state.boxCountsClear;
    // The shader adds the tile's corner to the fragment's position to find the device pixel: in a
    // tile starting at 256, sample 10 at factor 4 is 266 / 4, pixel 66.
    values.origin[0] = originX;
    values.origin[1] = originY;
    values.factor = factor;
    values.gradient[0] = state.gradientType;
    values.gradient[1] = state.spread;
    values.gradient[2] = state.focal;
    values.imageSize[0] = float(std::max(state.textureWidth, 1));
    values.imageSize[1] = float(std::max(state.textureHeight, 1));
    values.smoothing = state.smoothing;
    values.opaque = state.opaque;
    values.alphaAsColour = state.blend == kBlendInvert;
    values.blendMode = blendReadsBackdrop(state.blend) ? state.blend : 0;
    // Fills of one colour over many tiles and passes set the same values again.
    if (!m_fillUniformsKnown || std::memcmp(&values, &m_fillUniforms, sizeof values) != 0) {
        glUniform1i(m_fillKind, values.kind);
        glUniform4fv(m_fillColour, 1, values.colour);
        glUniform4iv(m_fillBoxMatrix, 1, values.boxMap);
        glUniform4iv(m_fillBoxOffsets, 1, values.boxMap + 4);
        glUniform4iv(m_fillBoxImage, 1, values.boxImage);
        glUniform2fv(m_fillOrigin, 1, values.origin);
        glUniform1f(m_fillFactor, float(values.factor));
        glUniform3iv(m_fillGradient, 1, values.gradient);
        glUniform2fv(m_fillImageSize, 1, values.imageSize);
        glUniform1i(m_fillSmoothing, values.smoothing);
        glUniform1i(m_fillOpaque, values.opaque);
        glUniform1i(m_fillAlphaAsColour, values.alphaAsColour);
        glUniform1i(m_fillBlendMode, values.blendMode);
        m_fillUniforms = values;
        m_fillUniformsKnown = true;
    }
    // The fill's map as the constant attributes of its quad: context state, which other users
    // of the context and a mesh's draws leave undefined, so set at every fill.
    glVertexAttrib4fv(kFillMappingAttribute, state.mapping);
    glVertexAttrib2fv(kFillMappingAttribute + 1, state.mapping + 4);
    for (GLuint row = 0; row < 3; ++row)
        glVertexAttrib3fv(kFillMappingAttribute + 2 + row, state.projective + 3 * row);
    // Unit 0 the ramp, unit 1 the bitmap; nothing else stays bound (the tile's own texture
    // would be read while drawn into).
    // A box average fetches texels itself; its texture takes a sampling all the same, so that GL
    // sees it complete.
    const bool sampled = state.kind == GPUFillState::Kind::Bitmap || state.kind == GPUFillState::Kind::Perspective
        || state.kind == GPUFillState::Kind::Boxes;
    bool image = sampled || state.kind == GPUFillState::Kind::Pixels || state.kind == GPUFillState::Kind::Samples;
    // This order matters: setGPUTextureSampling changes the texture on the active unit, so it has
    // to follow the bind on unit 1 and come before the one on unit 0.
    m_state.bindTexture(1, image ? state.texture : 0);
    if (sampled)
        setGPUTextureSampling(state.smoothing ? GL_LINEAR : GL_NEAREST, state.wrap);
    m_state.bindTexture(0, state.kind == GPUFillState::Kind::Gradient ? state.texture : 0);
}

// GL's blending for the raster's blend modes on premultiplied pixels (multiply, which takes two
// draws, is set where it is drawn). The separable modes' alpha is source over.
void GPUDrawingContext::setBlendOf(uint8_t mode)
{
    switch (mode) {
    case kBlendScreen:
        m_state.blendEquation(GL_FUNC_ADD, GL_FUNC_ADD);
        m_state.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        return;
    case kBlendAdd:
        m_state.blendEquation(GL_FUNC_ADD, GL_FUNC_ADD);
        m_state.blendFunc(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
        return;
    case kBlendSubtract:
        // The destination less the source, clamped at 0; the alphas add.
        m_state.blendEquation(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
        m_state.blendFunc(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
        return;
    case kBlendInvert:
        // The colour drawn is the source alpha: sa (1 - d) + d (1 - sa).
        m_state.blendEquation(GL_FUNC_ADD, GL_FUNC_ADD);
        m_state.blendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        return;
    case kBlendAlpha:
        m_state.blendEquation(GL_FUNC_ADD, GL_FUNC_ADD);
        m_state.blendFunc(GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA);
        return;
    case kBlendErase:
        m_state.blendEquation(GL_FUNC_ADD, GL_FUNC_ADD);
        m_state.blendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
        return;
    // Source over, for normal and layer fills and for opaque ones too, whose alpha the shader has
    // made 1, so the destination's share is 0.
    default:
        m_state.blendEquation(GL_FUNC_ADD, GL_FUNC_ADD);
        m_state.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        return;
    }
}

// Cuts the mesh's extent to the tile, in sub-pixels of the stage. The comparison is strict: a mesh
// that ends exactly where the tile begins has no samples in it and is skipped.
bool GPUDrawingContext::coverInTile(
    const GPUMesh& mesh, int32_t left, int32_t top, int32_t width, int32_t height, float out[4]) const
{
    out[0] = std::max(mesh.cover[0], float(left));
    out[1] = std::max(mesh.cover[1], float(top));
    out[2] = std::min(mesh.cover[2], float(left + width));
    out[3] = std::min(mesh.cover[3], float(top + height));
    return out[0] < out[2] && out[1] < out[3];
}

// The mesh's trapezoids raise, lower or toggle the count in the stencil bits of countMask.
void GPUDrawingContext::countInStencil(const GPUMesh& mesh, GLuint countMask)
{
    // Adds the mesh's coverage to the stencil without testing it. Colour writes have to be off,
    // and the counting bits under the mesh have to be 0 beforehand.
    m_state.bindArrayBuffer(mesh.buffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    m_state.stencilFunc(GL_ALWAYS, 0, 0xFF);
    if (mesh.evenOdd) {
        // Each triangle over a sample flips the lowest bit, so an odd number leaves 1 and an even
        // number 0. The raising vertices are all that is drawn under this rule.
        m_state.stencilMask(0x01);
        m_state.stencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(mesh.raising));
        return;
    }
    m_state.stencilMask(countMask);
    // Wrapping instead of clamping keeps the net count right in between: a count at 0 lowered once
    // is 255 in eight bits, and raised once it is 0 again.
    m_state.stencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    if (mesh.raising)
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(mesh.raising));
    m_state.stencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    if (mesh.lowering)
        glDrawArrays(GL_TRIANGLES, GLint(mesh.raising), GLsizei(mesh.lowering));
}

// A fill seen through clips: the stencil's top bit marks where the fill is inside and every clip
// of its chain is inside too. Counts use the low six bits; the next bit gathers a clip's parts.
// Everything but the top bit inside the fill's quad is zero afterwards, and nothing outside it.
// Runs with the stencil program bound and colour writes off.
void GPUDrawingContext::markClippedInside(
    const PassFill& item, int32_t left, int32_t top, int32_t width, int32_t height, const float quad[4])
{
    const GPUMesh& mesh = *item.mesh;
    countInStencil(mesh, kCountBits);
    m_state.stencilMask(0xFF);
    // NOTEQUAL compares the masked reference, 0, with the masked count; where they differ the
    // reference itself, the top bit, is written.
    m_state.stencilFunc(GL_NOTEQUAL, kInsideBit, mesh.evenOdd ? 0x01 : kCountBits);
    // A sample counted 2 has something in its low six bits while the reference has nothing there,
    // so 128 is written, which wipes the count too. A sample counted 0 gets 0.
    m_state.stencilOp(GL_ZERO, GL_ZERO, GL_REPLACE);
    drawStencilQuad(quad);
    for (uint32_t g = item.clipFirst; g < item.clipFirst + item.clipCount; ++g) {
        const ClipGroup& group = m_passClipGroups[g];
        for (uint32_t p = group.first; p < group.first + group.count; ++p) {
            const GPUMesh& part = *m_passClipParts[p];
            float partQuad[4];
            if (!coverInTile(part, left, top, width, height, partQuad))
                continue;
            countInStencil(part, kCountBits);
            // Where the part is inside, the gathering bit is set; its count goes either way.
            m_state.stencilMask(kCountBits | kClipBit);
            // Writes the gathering bit and zeros the count in one go, leaving the inside bit
            // alone. Where the test fails the count is 0 already, and a mark from an earlier part
            // stays: parts add up.
            m_state.stencilFunc(GL_NOTEQUAL, kClipBit, part.evenOdd ? 0x01 : kCountBits);
            m_state.stencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            drawStencilQuad(partQuad);
        }
        // Outside every part of the clip the fill is hidden.
        m_state.stencilMask(kInsideBit);
        // Where no part set the gathering bit, the inside bit goes to 0. After the last clip it
        // survives only where each clip had a part inside.
        m_state.stencilFunc(GL_EQUAL, 0, kClipBit);
        m_state.stencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
        drawStencilQuad(quad);
        m_state.stencilMask(kClipBit);
        m_state.stencilFunc(GL_ALWAYS, 0, 0xFF);
        m_state.stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
        // The marks are wiped over the parts' own quads, not the fill's, because a part may reach
        // beyond the fill and a mark left there would pass for the next clip's.
        for (uint32_t p = group.first; p < group.first + group.count; ++p) {
            float partQuad[4];
            if (coverInTile(*m_passClipParts[p], left, top, width, height, partQuad))
                drawStencilQuad(partQuad);
        }
    }
}

// A shader may not read the texture it draws into, so the quad's part of the tile is copied and
// read from unit 2. It lands at the same position it came from, as the shader fetches by the
// fragment's own coordinates. The tile's framebuffer has to be bound.
void GPUDrawingContext::copyBackdrop(const float quad[4], int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (!m_backdrop) {
        glGenTextures(1, &m_backdrop);
        m_state.bindTexture(2, m_backdrop);
        setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTileSubPixels, kTileSubPixels, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    } else {
        m_state.bindTexture(2, m_backdrop);
    }
    int32_t x1 = std::max(0, int32_t(std::floor(quad[0])) - left);
    int32_t y1 = std::max(0, int32_t(std::floor(quad[1])) - top);
    int32_t x2 = std::min(width, int32_t(std::ceil(quad[2])) - left);
    int32_t y2 = std::min(height, int32_t(std::ceil(quad[3])) - top);
    if (x2 > x1 && y2 > y1)
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x1, y1, x1, y1, x2 - x1, y2 - y1);
}

void GPUDrawingContext::drawStencilQuad(const float quad[4]) { drawQuad(quad[0], quad[1], quad[2], quad[3]); }

// Works through the area tile by tile: clear, paint the fills in order, average into the target. A
// fill begins with the stencil at 0 throughout the tile and has to leave it so for the next one.
bool GPUDrawingContext::drawTiles(const foundation::SRECT& subPixels, int32_t factor)
{
    m_state.setEnabled(GLStateRecord::Capability::DepthTest, false);
    m_state.setEnabled(GLStateRecord::Capability::CullFace, false);
    m_state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
    glEnableVertexAttribArray(0);
    for (int32_t top = subPixels.ymin; top < subPixels.ymax; top += kTileSubPixels) {
        for (int32_t left = subPixels.xmin; left < subPixels.xmax; left += kTileSubPixels) {
            // The last column and row of tiles may be smaller; the tile uniform then stretches the
            // smaller range over the same -1 to 1.
            int32_t width = std::min(kTileSubPixels, subPixels.xmax - left);
            int32_t height = std::min(kTileSubPixels, subPixels.ymax - top);
            float tile[4] = { float(left), float(top), 2.0f / float(width), 2.0f / float(height) };
            m_state.bindFramebuffer(m_tileFramebuffer);
            m_state.viewport(0, 0, width, height);
            // glClear obeys the write masks, which the previous tile's fills changed, so both are
            // opened first.
            m_state.colourMask(true);
            m_state.stencilMask(0xFF);
            glClearColor(0, 0, 0, 0);
            glClearStencil(0);
            // Only the part of the target this tile uses.
            m_state.setEnabled(GLStateRecord::Capability::ScissorTest, true);
            m_state.scissor(0, 0, width, height);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            m_state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
            m_state.setEnabled(GLStateRecord::Capability::StencilTest, true);
            m_state.blendEquation(GL_FUNC_ADD, GL_FUNC_ADD);
            m_state.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            size_t nextMesh = 0;
            for (size_t index = 0; index < m_passFills.size(); ++index) {
                const PassFill& item = m_passFills[index];
                if (nextMesh < m_passMeshes.size() && m_passMeshes[nextMesh].first == index) {
                    // The triangles of one command in one draw: no count, each where it lies.
                    const PassMesh& triangles = m_passMeshes[nextMesh++];
                    // Steps over the mesh's other triangles: with five from index 4, index becomes
                    // 8 and the loop goes on at 9. This comes before the cover test, so that a
                    // mesh outside the tile is skipped whole.
                    index += triangles.count - 1;
                    if (!(triangles.cover[0] < float(left + width) && triangles.cover[2] > float(left) - 1
                            && triangles.cover[1] < float(top + height) && triangles.cover[3] > float(top) - 1))
                        continue;
                    m_state.useProgram(m_fillProgram);
                    glUniform4fv(m_fillTile, 1, tile);
                    // The first triangle's state speaks for the rest, which gpuFillsPaintAlike
                    // found equal; the maps it sets as constants are overridden by the mesh's own
                    // arrays.
                    setFillUniforms(item.state, float(left), float(top), factor);
                    m_state.colourMask(true);
                    m_state.setEnabled(GLStateRecord::Capability::StencilTest, false);
                    m_state.setEnabled(GLStateRecord::Capability::Blend, true);
                    setBlendOf(item.state.blend);
                    drawPassMesh(triangles);
                    m_state.setEnabled(GLStateRecord::Capability::StencilTest, true);
                    continue;
                }
                const GPUMesh& mesh = *item.mesh;
                float quad[4];
                if (!coverInTile(mesh, left, top, width, height, quad))
                    continue;
                m_state.useProgram(m_stencilProgram);
                glUniform4fv(m_stencilTile, 1, tile);
                m_state.colourMask(false);
                m_state.setEnabled(GLStateRecord::Capability::Blend, false);
                GLuint inside = 0xFF;
                if (item.clipCount) {
                    markClippedInside(item, left, top, width, height, quad);
                    inside = kInsideBit;
                } else {
                    countInStencil(mesh, 0xFF);
                }
                // A shader blend's results over what lies beneath replace it where the fill is.
                GPUFillState blended;
                if (item.state.kind == GPUFillState::Kind::Samples) {
                    blended = item.state;
                    if (!blendSamplesByShader(blended, quad, left, top, width, height, factor)) {
                        // The count just made would otherwise be added to the next fill's. glClear
                        // writes through the stencil mask, which counting may have narrowed, so
                        // that is opened first.
                        m_state.stencilMask(0xFF);
                        glClearStencil(0);
                        glClear(GL_STENCIL_BUFFER_BIT);
                        continue;
                    }
                }
                const GPUFillState& drawn = item.state.kind == GPUFillState::Kind::Samples ? blended : item.state;
                // The fill where it is inside, which clears the stencil behind it.
                m_state.useProgram(m_fillProgram);
                glUniform4fv(m_fillTile, 1, tile);
                setFillUniforms(drawn, float(left), float(top), factor);
                m_state.colourMask(true);
                m_state.setEnabled(GLStateRecord::Capability::Blend, true);
                m_state.stencilMask(0xFF);
                // Inside means the mark for a clipped fill, an odd count for the even-odd rule and
                // any count but 0 otherwise.
                m_state.stencilFunc(GL_NOTEQUAL, 0, item.clipCount ? inside : (mesh.evenOdd ? 0x01 : 0xFF));
                if (item.state.replaces) {
                    m_state.setEnabled(GLStateRecord::Capability::Blend, false);
                } else if (blendReadsBackdrop(item.state.blend)) {
                    // The fill program blends over a copy of the tile where the quad lies.
                    copyBackdrop(quad, left, top, width, height);
                    m_state.setEnabled(GLStateRecord::Capability::Blend, false);
                } else if (item.state.blend == kBlendMultiply) {
                    // s d + d (1 - sa) first, the alpha kept; then s (1 - da) and the alpha.
                    m_state.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
                    // Two draws share one stencil count, so the first keeps it and the second,
                    // below, clears it.
                    m_state.blendEquation(GL_FUNC_ADD, GL_FUNC_ADD);
                    m_state.blendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
                    drawQuad(quad[0], quad[1], quad[2], quad[3]);
                    // The first draw left the alpha alone because this factor needs the
                    // destination's old alpha. With both opaque and at 0.5, the first draw gives
                    // 0.25 and the second adds 0.5 * 0.
                    m_state.blendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                } else {
                    setBlendOf(item.state.blend);
                }
                // Zero whether the test passes or fails: the quad spans the mesh's cover within
                // the tile, so it wipes the fill's counts as it paints.
                m_state.stencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
                drawQuad(quad[0], quad[1], quad[2], quad[3]);
            }
            m_state.setEnabled(GLStateRecord::Capability::StencilTest, false);
            m_state.setEnabled(GLStateRecord::Capability::Blend, false);
            // The tile's samples averaged into the stage picture.
            m_state.bindFramebuffer(m_targetFramebuffer);
            m_state.viewport(0, 0, m_targetWidth, m_targetHeight);
            // Blending is off, so the averages replace what the target had in this area: a pass
            // has to contain everything visible there.
            m_state.useProgram(m_resolveProgram);
            glUniform4f(m_resolveTile, 0, 0, 2.0f / float(m_targetWidth), 2.0f / float(m_targetHeight));
            // From sub-pixels back to device pixels. The divisions come out even while
            // kTileSubPixels is a multiple of factor, as the pass's own edges are.
            glUniform2i(m_resolveOrigin, left / factor, top / factor);
            // Of four samples at factor 2, two full and two clear average to 127.5, which the
            // shader cuts to 127.
            glUniform1i(m_resolveFactor, factor);
            glUniform1i(m_resolveSamples, 0);
            m_state.bindTexture(0, m_tileColour);
            drawQuad(float(left / factor), float(top / factor), float((left + width) / factor), float((top + height) / factor));
        }
    }
    glDisableVertexAttribArray(0);
    m_state.bindFramebuffer(0);
    // One check for the whole pass, since GL keeps an error until it is asked. By now some tiles
    // may have reached the target.
    return glGetError() == GL_NO_ERROR;
}

// Copies what was painted on the canvas in software into the target, so that both show the same
// picture. Does nothing without a target or outside the area the two have in common.
void GPUDrawingContext::softwarePainted(bitmap::Canvas& canvas, const foundation::SRECT& rect)
{
    foundation::SRECT area = foundation::SRECT::intersect(rect, { 0, std::min(canvas.width(), m_targetWidth), 0,
                                                                    std::min(canvas.height(), m_targetHeight) });
    if (!m_target || area.isEmpty() || area.xmax <= area.xmin || area.ymax <= area.ymin)
        return;
    // The lock comes last in the test: when something before it fails there is nothing to unlock.
    if ((canvas.format() != 1 && canvas.format() != 2) || !enterGL() || !canvas.lock(nullptr))
        return;
    if (const uint8_t* bits = canvas.getBits()) {
        m_state.bindTexture(0, m_target);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, canvas.getRowBytes() / 4);
        // With 400 bytes a row, an area at x 10 and y 2 starts 840 bytes into the canvas.
        glTexSubImage2D(GL_TEXTURE_2D, 0, area.xmin, area.ymin, area.xmax - area.xmin, area.ymax - area.ymin, GL_RGBA,
            GL_UNSIGNED_BYTE, bits + ptrdiff_t(area.ymin) * canvas.getRowBytes() + ptrdiff_t(area.xmin) * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    canvas.unlock(0);
}

// Paints a pass into a cached bitmap: into its texture with paintPass, then back into its memory,
// so both end with the same pixels. stampBefore is compared with the texture's stamp to tell
// whether it still holds the pixels from before the pass.
bool GPUDrawingContext::paintSurfacePass(
    CRaster& raster, bitmap::SBitmapCore& cache, const foundation::SRECT& area, bool final, uint64_t stampBefore)
{
    const int32_t width = cache.getWidth(), height = cache.getHeight();
    uint8_t* bits = cache.getBits();
    const int32_t rowBytes = cache.rowBytes();
    const foundation::SRECT drawn = foundation::SRECT::intersect(area, { 0, width, 0, height });
    // The read-back writes 32-bit words straight into the bitmap's rows, so its format, memory and
    // row length have to allow that.
    if (cache.format() != bitmap::kBitmapFormat32 || !bits || rowBytes % 4 || width <= 0 || height <= 0)
        return false;
    if (drawn.isEmpty() || drawn.xmax <= drawn.xmin || drawn.ymax <= drawn.ymin)
        return true;
    if (!enterGL())
        return false;
    // The cache's texture: the one the placing pass samples when it is current.
    const uint64_t key = gpuBitmapTextureKey(&cache, nullptr);
    auto* entry = static_cast<GPUTextureEntry*>(m_textureCache.find(key));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!entry || entry->width != width || entry->height != height) {
        auto made = std::make_unique<GPUTextureEntry>(m_gl, m_state);
        made->width = width;
        made->height = height;
        m_state.bindTexture(0, made->texture);
        setGPUTextureSampling(GL_NEAREST, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        entry = static_cast<GPUTextureEntry*>(m_textureCache.add(key, std::move(made)));
    }
    if (!entry->canvas)
        entry->canvas = std::make_unique<GLES2TextureCanvas>(m_state, entry->texture, width, height);
    // The texture holds the pixels as they were before this pass: the area is drawn anew over them.
    const bool held = entry->stamp != 0 && entry->stamp == stampBefore;
    // Cleared before anything is drawn, so a failure further down leaves the texture marked as out
    // of date.
    entry->stamp = 0;
    const bool whole = drawn.xmin == 0 && drawn.ymin == 0 && drawn.xmax == width && drawn.ymax == height;
    if (!whole && !held) {
        // The pass redraws a part: the rest of the texture takes the cache's pixels as they are.
        m_state.bindTexture(0, entry->texture);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes / 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bits);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        ++m_counts.surfacesSent;
    }
    if (!m_surfaceFramebuffer)
        glGenFramebuffers(1, &m_surfaceFramebuffer);
    m_state.bindFramebuffer(m_surfaceFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, entry->texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_state.bindFramebuffer(0);
    if (!complete)
        return false;
    // The pass draws into the cache's texture as it draws into the stage picture.
    const uint32_t stageFramebuffer = m_targetFramebuffer;
    const int32_t stageWidth = m_targetWidth, stageHeight = m_targetHeight;
    // paintPass and drawTiles know their target by these three fields, so swapping them is enough;
    // they are put back before the result is looked at, so a refusal leaves the stage's target in
    // place.
    m_targetFramebuffer = m_surfaceFramebuffer;
    m_targetWidth = width;
    m_targetHeight = height;
    bool painted = paintPass(raster, drawn);
    m_targetFramebuffer = stageFramebuffer;
    m_targetWidth = stageWidth;
    m_targetHeight = stageHeight;
    if (!painted)
        return false;
    // The cache's pixels, for what reads them in memory (filters, scrolls, redrawn parts): the
    // texture's bytes are the cache's words.
    m_state.bindFramebuffer(m_surfaceFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowBytes / 4);
    glReadPixels(drawn.xmin, drawn.ymin, drawn.xmax - drawn.xmin, drawn.ymax - drawn.ymin, GL_RGBA, GL_UNSIGNED_BYTE,
        bits + ptrdiff_t(drawn.ymin) * rowBytes + ptrdiff_t(drawn.xmin) * 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    m_state.bindFramebuffer(0);
    if (glGetError() != GL_NO_ERROR)
        return false;
    // Pixels a filter will change are sent again when the cache is placed.
    if (final)
        entry->stamp = cache.contentStamp();
    ++m_counts.surfacesDrawn;
    return true;
}

// Moves the texture's pixels in GL after the bitmap's own have been scrolled, which saves sending
// them again. It acts only on a texture that was current before the scroll, as stampBefore shows.
void GPUDrawingContext::surfaceScrolled(bitmap::SBitmapCore& cache, int32_t dx, int32_t dy, uint64_t stampBefore)
{
    auto* entry = static_cast<GPUTextureEntry*>(m_textureCache.find(gpuBitmapTextureKey(&cache, nullptr)));
    if (!entry || !entry->canvas || entry->stamp == 0 || entry->stamp != stampBefore
        || entry->width != cache.getWidth() || entry->height != cache.getHeight() || !enterGL())
        return;
    // Moved as the cache's pixels moved; a move GL refuses leaves the texture to be sent again.
    const bool moved = entry->canvas->scroll(dx, dy, entry->height, entry->width);
    // The moved pixels match the bitmap's new contents and so take its new stamp; 0 marks the
    // texture as out of date.
    entry->stamp = moved ? cache.contentStamp() : 0;
    m_counts.surfacesScrolled += moved ? 1 : 0;
}

// Runs a surface's filters in GL on the texture paintSurfacePass drew, then reads the result back
// into the bitmap. When the filters cannot run in GL, false comes back before the bitmap's memory
// is written.
bool GPUDrawingContext::filterSurface(bitmap::SBitmapCore& cache, const std::vector<SurfaceFilter*>& filters,
    const foundation::SRECT& input, const std::vector<foundation::SRECT>& stages, FilterScale scale)
{
    const int32_t width = cache.getWidth(), height = cache.getHeight();
    uint8_t* bits = cache.getBits();
    // The stamp is not compared: a pass that was not final leaves it 0, and filters are what
    // follows such a pass.
    auto* entry = static_cast<GPUTextureEntry*>(m_textureCache.find(gpuBitmapTextureKey(&cache, nullptr)));
    if (!bits || !entry || entry->width != width || entry->height != height
        || !GPUFilterChain::runsInGL(filters, stages.size()) || !enterGL())
        return false;
    if (!m_filters)
        m_filters = std::make_unique<GPUFilterChain>(m_state);
    std::string reason;
    if (!m_filters->run(entry->texture, width, height, filters, input, stages, scale, reason)) {
        m_lastRefusal = reason;
        return false;
    }
    // paintSurfacePass made this framebuffer; it may hold another surface's texture by now, so
    // this one is attached again before reading.
    m_state.bindFramebuffer(m_surfaceFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, entry->texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, cache.rowBytes() / 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bits);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    m_state.bindFramebuffer(0);
    if (glGetError() != GL_NO_ERROR)
        return false;
    // With the read-back done the two agree, and placing the surface can sample the texture as it
    // is.
    entry->stamp = cache.contentStamp();
    ++m_counts.surfacesFiltered;
    return true;
}

// Evicting entries deletes GL objects, hence the context. Meshes and textures the last pass points
// to may go here, so it belongs after the frame's drawing; without the context nothing is aged or
// evicted that time.
void GPUDrawingContext::endFrame()
{
    if (!enterGL())
        return;
    m_cache.endFrame();
    m_textureCache.endFrame();
    if (m_shaderFills)
        m_shaderFills->releaseGone();
}

void GPUDrawingContext::finish()
{
    if (enterGL())
        glFinish();
}

} // namespace glimt::render
