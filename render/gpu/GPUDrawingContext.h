#pragma once

// Draws the passes of the display renderer through GL ES 3 in place of the scanline raster.
//
// The update walk still hands every visible node's edges and fills to the raster; instead of
// painting them, the raster's pass is given to this context (DisplayRenderer::setRasterPainter).
// Each fill's edges become trapezoids (GPUTessellator) kept in GL buffers from frame to frame
// (GPUCache, keyed by the edges), which count the fill's inside in the stencil buffer of a
// target as many times larger as the raster's antialias factor; a quad over the fill's bounds
// then paints its colour, gradient or bitmap where the count says inside, over the fills before
// it. The large target is averaged down into the stage picture as the raster averages its
// sub-pixel cells. Fill colours are computed once per device pixel, from the fill's own
// parameters, as the raster computes them.
//
// A fill seen through clips (masks, clip layers, scroll windows) is painted where the stencil
// shows it inside and inside every clip of its chain. Blend modes that GL's blend functions
// cannot express (lighten, darken, difference, overlay, hard light) are computed by the fill
// program from a copy of the tile beneath the fill. Fills whose colours GL does not compute
// itself (shader fills, bitmaps seen in perspective, smoothed bitmaps drawn smaller whose texels
// the raster averages by boxes, gradients averaged in linear light) are
// drawn from their own device pixels, made by the raster's span code. Erase fills (a clear
// background, erased rectangles) write clear pixels in place of what lies beneath. A fill in the
// shader blend mode has its blend shader run over the tile's samples beneath it, read back from
// GL, which then takes the results in place of those samples. A pass holding anything this
// context cannot draw (antialias factors above 4, a fill counted by two rules) is refused whole: the raster paints it into the canvas and the painted rectangle is
// uploaded into the stage picture, so that the picture stays right.
//
// The stage picture is a texture of the stage's size holding premultiplied pixels with their
// bytes in the canvas's order (B, G, R, A), rows top first: the order the presenter uploads a
// software canvas in.

#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/GLStateRecord.h"
#include "render/gpu/GPUCache.h"
#include "render/gpu/GPUFilterChain.h"
#include "render/gpu/GPUShaderPrograms.h"
#include "render/gpu/GPUTessellator.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/RColor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glimt::render {

class GPUMesh;

// What paints one fill where its count says inside.
struct GPUFillState {
    // Pixels: the fill's own device pixels made by the raster (shader fills, bitmaps averaged
    // by boxes, gradients averaged in linear light), texels from the mapped device pixel.
    // Samples: the tile's samples under the fill after its blend shader ran over them, texels at
    // the sample. Boxes: a smoothed bitmap drawn smaller, each device pixel the weighted average
    // of the box of texels it covers, in the raster's integer arithmetic. Perspective: a bitmap on a triangle seen in
    // perspective, each device pixel's centre mapped by projective to the bitmap point (u w, v w, w), sampled at (u, v)
    // where w is above zero and transparent elsewhere, as the raster's triangle spans sample it.
    enum class Kind : int32_t {
        Solid = 0,
        Gradient = 1,
        Bitmap = 2,
        Pixels = 3,
        Samples = 4,
        Perspective = 5,
        Boxes = 6
    };
    Kind kind { Kind::Solid };
    // Premultiplied, in the stage picture's byte order (blue, green, red, alpha), 0 to 1.
    float colour[4] { 0, 0, 0, 0 };
    // Device pixel (x, y) to the fill's space: u = m[0] x + m[2] y + m[4], v = m[1] x + m[3] y
    // + m[5]; gradient units (2^22 a half-width) or bitmap texels.
    float mapping[6] { 1, 0, 0, 1, 0, 0 };
    // Perspective: device pixel centre (x, y, 1) to (u w, v w, w) in texels, rows u w, v w, w.
    float projective[9] { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    // Boxes: the 16.16 map of device pixels to texels (u = a x + c y + tx, v = b x + d y + ty as
    // a, b, c, d, tx, ty), the box's width and height (16.16), and whether texels repeat beyond
    // the bitmap and clear texels count (a fill not painted opaque).
    int32_t boxMap[6] { 0, 0, 0, 0, 0, 0 };
    int32_t boxSize[2] { 0, 0 };
    bool boxRepeats { false };
    bool boxCountsClear { false };
    int32_t gradientType { 0 };
    int32_t spread { 0 };
    int32_t focal { 0 };
    // The ramp (257 x 1) or the bitmap.
    uint32_t texture { 0 };
    int32_t textureWidth { 0 };
    int32_t textureHeight { 0 };
    bool smoothing { false };
    // A bitmap's edges: GL_CLAMP_TO_EDGE or GL_REPEAT, set on its texture when it is drawn.
    uint32_t wrap { 0 };
    // Painted opaque: what lies beneath does not show.
    bool opaque { false };
    // Written as it is, alpha included, in place of what lies beneath (an erase fill's clear
    // pixels).
    bool replaces { false };
    // How the fill meets what lies beneath (BlendMode).
    uint8_t blend { 1 };
    // The shader blend mode: what blends, and the fill's own pixels (an index of the pass's
    // shader sources).
    BlendShader* blendShader { nullptr };
    int32_t shaderSource { -1 };
};

class GPUDrawingContext final : public RasterPainter {
public:
    // Sub-pixels a side of the large target: passes are drawn in tiles of this size.
    static constexpr int32_t kTileSubPixels = 2048;
    static constexpr size_t kCacheBudgetBytes = 64u << 20;
    // What the bitmaps and gradient ramps kept as textures may take.
    static constexpr size_t kTextureBudgetBytes = 64u << 20;

    // A context drawing through gl (GL ES 3; made current around every call); null with the
    // reason when the programs or targets cannot be made.
    static std::unique_ptr<GPUDrawingContext> create(platform::PlatformGLContext& gl, std::string& reason);
    ~GPUDrawingContext() override;
    GPUDrawingContext(const GPUDrawingContext&) = delete;
    GPUDrawingContext& operator=(const GPUDrawingContext&) = delete;

    // Where passes land: an RGBA8 texture of gl's (or of a context sharing with it) of that
    // size. A new target holds no picture: the renderer must paint the whole stage again.
    bool setTarget(uint32_t texture, int32_t width, int32_t height);
    // A texture of this context's own as the target (for drawing without a presenter).
    bool makeOwnTarget(int32_t width, int32_t height);
    // The target's pixels as straight RGBA rows top first, as the canvas would give them.
    bool readTarget(std::vector<uint8_t>& rgba);
    int32_t targetWidth() const { return m_targetWidth; }
    int32_t targetHeight() const { return m_targetHeight; }
    // The share group of gl (GLStagePresenter::shareGroup): bitmaps whose deferred pixels a
    // texture of that group holds (a Video's picture on a GPU video plane) are sampled from it,
    // without their pixels being made in memory. 0, the default, takes no such texture.
    void setShareGroup(uint64_t shareGroup) { m_shareGroup = shareGroup; }

    // RasterPainter.
    bool paintPass(CRaster& raster, const foundation::SRECT& rect) override;
    void softwarePainted(bitmap::Canvas& canvas, const foundation::SRECT& rect) override;
    // A cached surface's pass is drawn into a texture of the cache's size (a GLES2TextureCanvas),
    // kept in the texture cache under the cache's bitmap, and read back into the cache's pixels.
    // When the pixels are final the texture stands for them: the pass that places the cache
    // draws it without sending the pixels to GL again. A pass over part of the cache sends the
    // cache's pixels to the texture first, unless the texture holds them as they were before
    // the pass (stampBefore).
    bool paintSurfacePass(CRaster& raster, bitmap::SBitmapCore& cache, const foundation::SRECT& area, bool final,
        uint64_t stampBefore) override;
    // A scrolled cache's texture, when it held the pixels before the move, is moved in GL the
    // same way and stands for the moved pixels.
    void surfaceScrolled(bitmap::SBitmapCore& cache, int32_t dx, int32_t dy, uint64_t stampBefore) override;
    // Runs the cache's filters over its texture when GL runs every one (GPUFilterChain), reads
    // the result back into the cache's pixels and keeps the texture for them.
    bool filterSurface(bitmap::SBitmapCore& cache, const std::vector<SurfaceFilter*>& filters,
        const foundation::SRECT& input, const std::vector<foundation::SRECT>& stages, FilterScale scale) override;

    // Ends a frame: the cache lets go of what went unused.
    void endFrame();
    // Waits until GL has drawn what was asked.
    void finish();

    GPUCache& cache() { return m_cache; }
    // Bitmaps and gradient ramps as textures, kept from frame to frame.
    GPUCache& textureCache() { return m_textureCache; }
    // What the context knows of the GL state it set.
    const GLStateRecord& stateRecord() const { return m_state; }
    struct Counts {
        uint64_t passesDrawn { 0 };
        uint64_t passesRefused { 0 };
        uint64_t fillsDrawn { 0 };
        uint64_t meshesBuilt { 0 };
        // drawTriangles commands' triangles drawn together, and how many triangles they held.
        uint64_t triangleMeshes { 0 };
        uint64_t meshTriangles { 0 };
        // Bitmap texels converted and sent to GL; bitmaps drawn from a texture kept.
        uint64_t bitmapsUploaded { 0 };
        uint64_t bitmapsReused { 0 };
        // Bitmap fills sampled from the texture holding their deferred pixels.
        uint64_t heldTexturesSampled { 0 };
        // Fills whose colours the raster's span code made on the processor, and bitmaps on
        // triangles seen in perspective that GL sampled itself.
        uint64_t fillsProduced { 0 };
        uint64_t perspectiveFills { 0 };
        // Shader fills whose programs GL ran with the interpreter's results.
        uint64_t shaderFillsInGL { 0 };
        // Smoothed bitmaps drawn smaller whose boxes of texels GL averaged.
        uint64_t boxFills { 0 };
        // Cached surfaces' passes drawn through GL into their textures, and filter chains run
        // over them in GL.
        uint64_t surfacesDrawn { 0 };
        uint64_t surfacesFiltered { 0 };
        // Caches' pixels sent whole to their textures before a pass over part of them; caches'
        // textures scrolled in GL.
        uint64_t surfacesSent { 0 };
        uint64_t surfacesScrolled { 0 };
    };
    const Counts& counts() const { return m_counts; }
    // Whether GL runs the shader fills whose programs it can run with the interpreter's results
    // (on by default); off, the raster's span code makes their pixels.
    void setShadersInGL(bool inGL) { m_shadersInGL = inGL; }
    // Why the last refused pass was refused.
    const std::string& lastRefusal() const { return m_lastRefusal; }

private:
    explicit GPUDrawingContext(platform::PlatformGLContext& gl);
    bool build(std::string& reason);
    // Makes the context current and claims its GL state; the record is cleared when another
    // user of the context set state since.
    bool enterGL();
    // The box averaging of a smoothed bitmap drawn smaller, when GL can make it as the raster
    // does (32-bit texels, no colour table, every position of the fill within 32 bits).
    bool boxAverageState(const BitmapFillData& data, bool opaque, const GPUMesh& mesh, const foundation::SRECT& device,
        int32_t factor, GPUFillState& state);
    // The texture of a bitmap fill's sampled level with the fill's colour table applied: kept
    // in the texture cache while the level's pixels stay as they were, else converted now.
    uint32_t bitmapTexture(BitmapFillData& data, int32_t width, int32_t height);
    // The texture of this share group holding the deferred pixels of the fill's sampled bitmap,
    // when GL samples them as they are (no colour table, no box average, no shader blend);
    // otherwise the pixels are made in memory for the processor's reads, and 0.
    uint32_t heldPixelsTexture(RColor& fill);
    // The texture of a gradient's ramp, kept while the ramp lives.
    uint32_t rampTexture(const std::shared_ptr<const GradientRamp>& ramp);
    // Converts the sampled level's texels (the colour table applied) into m_upload.
    void convertBitmapTexels(BitmapFillData& data, int32_t width, int32_t height);
    // The fill's state for this pass (whose device rectangle is device), or false with the
    // reason it cannot be drawn.
    bool fillStateOf(
        RColor& fill, const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor, GPUFillState& state);
    // A shader fill's own pixels over what its mesh may cover of the pass, made by GL with the
    // interpreter's results; false when GL cannot make them so.
    bool shaderFillState(
        RColor& fill, const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor, GPUFillState& state);
    // The fill's own pixels over what its mesh may cover of the pass, as the raster makes them.
    void producedPixelsState(
        RColor& fill, const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor, GPUFillState& state);
    uint32_t passTexture();
    // The device pixels the mesh may cover in this pass (empty when none).
    foundation::SRECT coveredDevicePixels(const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor) const;
    // The state of a fill in the shader blend mode: its own pixels kept for the draw.
    void shaderBlendState(
        RColor& fill, const GPUMesh& mesh, const foundation::SRECT& device, int32_t factor, GPUFillState& state);
    // Runs the fill's blend shader over the tile's samples under the quad (the fill's own pixel
    // as source, the sample as destination) and makes state a Samples state of the results;
    // false when GL cannot give the samples.
    bool blendSamplesByShader(GPUFillState& state, const float quad[4], int32_t left, int32_t top, int32_t width,
        int32_t height, int32_t factor);
    bool drawTiles(const foundation::SRECT& subPixels, int32_t factor);
    void drawQuad(float x1, float y1, float x2, float y2);
    void setFillUniforms(const GPUFillState& state, float originX, float originY, int32_t factor);
    void freeTarget();

    struct PassFill;
    struct PassMesh;
    // The fill program's attributes of the fill's map (mapping, translation, projective rows).
    static constexpr uint32_t kFillMappingAttribute = 1;
    // Finds the runs of this pass's fills that are triangles of one drawTriangles command painted
    // alike, and sends their meshes (GPUMeshBuilder) to GL.
    void gatherPassMeshes();
    void drawPassMesh(const PassMesh& mesh);
    // A clip of a fill's chain: its parts (its own shape, a mask's shapes) among m_passClipParts.
    struct ClipGroup {
        uint32_t first;
        uint32_t count;
    };
    // Stencil bits of a fill seen through clips: counts, a clip's gathered parts, and where the
    // fill is inside every clip.
    static constexpr uint32_t kCountBits = 0x3F;
    static constexpr uint32_t kClipBit = 0x40;
    static constexpr uint32_t kInsideBit = 0x80;
    bool coverInTile(const GPUMesh& mesh, int32_t left, int32_t top, int32_t width, int32_t height, float out[4]) const;
    void countInStencil(const GPUMesh& mesh, uint32_t countMask);
    void markClippedInside(const PassFill& item, int32_t left, int32_t top, int32_t width, int32_t height, const float quad[4]);
    void drawStencilQuad(const float quad[4]);
    // Copies the tile's pixels under the quad into the backdrop texture (unit 2), which the fill
    // program reads for the blend modes it blends itself.
    void copyBackdrop(const float quad[4], int32_t left, int32_t top, int32_t width, int32_t height);
    void setBlendOf(uint8_t mode);
    platform::PlatformGLContext& m_gl;
    // Declared before the caches: their entries forget their GL names in it as they go.
    GLStateRecord m_state;
    GPUCache m_cache { kCacheBudgetBytes };
    GPUCache m_textureCache { kTextureBudgetBytes };
    Counts m_counts;
    std::string m_lastRefusal;

    uint32_t m_stencilProgram { 0 };
    uint32_t m_fillProgram { 0 };
    uint32_t m_resolveProgram { 0 };
    // Uniform locations: the stencil, fill and resolve programs' tile maps, then the fill's.
    int32_t m_stencilTile { -1 };
    int32_t m_fillTile { -1 };
    int32_t m_resolveTile { -1 };
    int32_t m_resolveOrigin { -1 };
    int32_t m_resolveFactor { -1 };
    int32_t m_resolveSamples { -1 };
    int32_t m_fillKind { -1 };
    int32_t m_fillColour { -1 };
    int32_t m_fillBoxMatrix { -1 };
    int32_t m_fillBoxOffsets { -1 };
    int32_t m_fillBoxImage { -1 };
    int32_t m_fillOrigin { -1 };
    int32_t m_fillFactor { -1 };
    int32_t m_fillGradient { -1 };
    int32_t m_fillImageSize { -1 };
    int32_t m_fillSmoothing { -1 };
    int32_t m_fillOpaque { -1 };
    int32_t m_fillAlphaAsColour { -1 };
    int32_t m_fillRamp { -1 };
    int32_t m_fillImage { -1 };
    int32_t m_fillBlendMode { -1 };
    int32_t m_fillBackdrop { -1 };
    // The fill uniforms last set, valid while m_fillUniformsKnown.
    struct FillUniforms {
        int32_t kind;
        float colour[4];
        int32_t boxMap[8];
        int32_t boxImage[4];
        float origin[2];
        int32_t factor;
        int32_t gradient[3];
        float imageSize[2];
        int32_t smoothing;
        int32_t opaque;
        int32_t alphaAsColour;
        int32_t blendMode;
    };
    FillUniforms m_fillUniforms {};
    bool m_fillUniformsKnown { false };

    uint32_t m_quadBuffer { 0 };
    uint32_t m_tileFramebuffer { 0 };
    uint32_t m_tileColour { 0 };
    uint32_t m_tileStencil { 0 };
    // A copy of the tile beneath a fill whose blend mode the fill program computes.
    uint32_t m_backdrop { 0 };
    uint32_t m_targetFramebuffer { 0 };
    // Drawn into in place of the target while a cached surface's pass is painted.
    uint32_t m_surfaceFramebuffer { 0 };
    // Made on the first filter chain GL runs.
    std::unique_ptr<GPUFilterChain> m_filters;
    // Shader fills' programs (made on the first shader fill GL runs), the framebuffer they draw
    // through, the chunks' first coordinates and their inputs.
    bool m_shadersInGL { true };
    uint64_t m_shareGroup { 0 };
    std::unique_ptr<GPUShaderPrograms> m_shaderFills;
    uint32_t m_shaderFillFramebuffer { 0 };
    uint32_t m_shaderRowStarts { 0 };
    std::array<uint32_t, 15> m_shaderInputs {};
    // GL's largest texture side, asked on the first shader fill.
    int32_t m_largestTexture { 0 };
    uint32_t m_target { 0 };
    bool m_ownTarget { false };
    int32_t m_targetWidth { 0 };
    int32_t m_targetHeight { 0 };

    // This pass's fills, and the textures of the pixels made for it and of the bitmaps whose
    // textures are not kept (names kept for the next pass).
    std::vector<PassFill> m_passFills;
    std::vector<PassMesh> m_passMeshes;
    std::vector<float> m_meshVertices;
    uint32_t m_meshBuffer { 0 };
    std::vector<ClipGroup> m_passClipGroups;
    std::vector<GPUMesh*> m_passClipParts;
    std::vector<uint32_t> m_textures;
    size_t m_texturesUsed { 0 };
    // The own pixels of this pass's fills in the shader blend mode: device pixels from
    // (x, y), rows of width.
    struct ShaderSource {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
        std::vector<SpanPixel> pixels;
    };
    std::vector<ShaderSource> m_shaderSources;
    std::vector<uint32_t> m_samples;
    std::vector<uint32_t> m_upload;
};

} // namespace glimt::render
