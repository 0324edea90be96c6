#pragma once

// Runs a cached node's filters in GL over the texture its content was drawn into, as the
// renderer's chain runs them over the cache's pixels: each filter over its stage, the stage
// before as its input, what lies outside the stage cleared. The filters GL runs compute each
// pixel with the processor's integer arithmetic, so that the texture holds the words the
// processor would have made: colour matrices whose sums stay in 32-bit fixed point (and those
// that only scale alpha); blurs, as the processor's box passes at the same quality; drop
// shadows, glows, bevels and their gradient forms (the object's alpha in a plane with margins,
// blurred by the same passes, sampled at the offset and composited with the object);
// convolutions, summed in single precision in the processor's order (kernels whose sums could
// leave the normal range of floats stay on the processor); displacement maps, moved in 1/256
// pixels with the processor's bilinear weights; shader filters, as their programs translated to
// GLSL with the interpreter's arithmetic (bitmap/ShaderGLSL.h). A shader filter whose program the
// translation refuses leaves the chain to the processor.

#include "render/gpu/GLStateRecord.h"
#include "render/gpu/GPUShaderPrograms.h"
#include "render/software/RenderNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace glimt::render {

class BitmapFilterImpl;

// What the filter programs share after their version line: the precisions, the words they
// compute in (a texel's bytes blue, green, red, alpha as an 0xAARRGGBB word: wordAt, texelOf)
// and the processor's alpha arithmetic on words.
extern const char* const kGPUFilterWordFunctions;

class GPUFilterChain {
public:
    explicit GPUFilterChain(GLStateRecord& state);
    // Needs the GL context current.
    ~GPUFilterChain();
    GPUFilterChain(const GPUFilterChain&) = delete;
    GPUFilterChain& operator=(const GPUFilterChain&) = delete;

    // Whether GL runs the first count filters (a null filter passes its input on).
    static bool runsInGL(const std::vector<SurfaceFilter*>& filters, size_t count);

    // Runs filters[i] over stages[i] of the texture (RGBA8 of width x height holding the
    // cache's words, bytes blue, green, red, alpha) for each stage, in place, the first with
    // its input at input, at the device scale. Needs the GL context current and runsInGL
    // true; false on a GL failure, with the reason.
    bool run(uint32_t texture, int32_t width, int32_t height, const std::vector<SurfaceFilter*>& filters,
        const foundation::SRECT& input, const std::vector<foundation::SRECT>& stages, FilterScale scale,
        std::string& reason);

private:
    // A texture of a size with a framebuffer drawing into it.
    struct Target {
        uint32_t texture { 0 };
        uint32_t framebuffer { 0 };
        int32_t width { 0 };
        int32_t height { 0 };
    };

    bool build(std::string& reason);
    bool sizeTarget(Target& target, int32_t width, int32_t height);
    void releaseTarget(Target& target);
    // Draws the bound program over the whole of target, then, when into is not 0, copies what
    // it drew into that texture (of the same size).
    void drawOver(Target& target, uint32_t into);
    void colourMatrixStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& stage);
    // Box passes over the rows of run (then its columns) of texture, read and written through
    // scratch; the last pass writes only keep, clearing the rest.
    void boxPasses(uint32_t texture, Target& scratch, const foundation::SRECT& run, const foundation::SRECT& keep,
        double blurX, double blurY, int32_t quality);
    void blurStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area,
        const foundation::SRECT& run, FilterScale scale);
    bool shadowStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area,
        const foundation::SRECT& run, FilterScale scale);
    void convolutionStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area,
        const foundation::SRECT& run);
    void displacementStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area,
        const foundation::SRECT& run, const foundation::SRECT& input, FilterScale scale);
    // Runs a shader filter's program over area, its input (bordered by one clear pixel) as
    // texture 1; false with the reason when GL cannot build the program.
    bool shaderStage(uint32_t texture, const BitmapFilterImpl& filter, const foundation::SRECT& area,
        const foundation::SRECT& run, const foundation::SRECT& input, std::string& reason);
    // Leaves only keep of the texture, the rest cleared.
    void keepOnly(uint32_t texture, const foundation::SRECT& keep);
    // Sends width x height texels of a format to the texture of unit 1 (made when 0).
    void uploadSide(uint32_t& texture, int32_t internalFormat, uint32_t format, uint32_t type, int32_t width,
        int32_t height, const void* texels);

    GLStateRecord& m_state;
    uint32_t m_matrixProgram { 0 };
    int32_t m_matrixTile { -1 };
    int32_t m_stageLocation { -1 };
    int32_t m_routeLocation { -1 };
    int32_t m_alphaFactorLocation { -1 };
    int32_t m_matrixLocation { -1 };
    int32_t m_transparentLocation { -1 };
    uint32_t m_boxProgram { 0 };
    int32_t m_boxTile { -1 };
    int32_t m_boxRun { -1 };
    int32_t m_boxKeep { -1 };
    int32_t m_boxAxis { -1 };
    int32_t m_boxWhole { -1 };
    int32_t m_boxSub { -1 };
    int32_t m_boxEndWeight { -1 };
    int32_t m_boxTotalShift { -1 };
    int32_t m_boxReciprocal { -1 };
    int32_t m_boxCopyOnly { -1 };
    uint32_t m_planeProgram { 0 };
    int32_t m_planeTile { -1 };
    int32_t m_planeObject { -1 };
    int32_t m_planeInvert { -1 };
    uint32_t m_shadowProgram { 0 };
    int32_t m_shadowTile { -1 };
    int32_t m_shadowArea { -1 };
    int32_t m_shadowRun { -1 };
    int32_t m_shadowOrigin { -1 };
    int32_t m_shadowOffset { -1 };
    int32_t m_shadowWeights { -1 };
    int32_t m_shadowKind { -1 };
    int32_t m_shadowStrength { -1 };
    int32_t m_shadowColours { -1 };
    int32_t m_shadowFlags { -1 };
    int32_t m_shadowTwoColour { -1 };
    int32_t m_shadowRamp { -1 };
    uint32_t m_convolutionProgram { 0 };
    int32_t m_convolutionTile { -1 };
    int32_t m_convolutionTapCount { -1 };
    int32_t m_convolutionArea { -1 };
    int32_t m_convolutionRun { -1 };
    int32_t m_convolutionCentre { -1 };
    int32_t m_convolutionClamp { -1 };
    int32_t m_convolutionColour { -1 };
    int32_t m_convolutionBias { -1 };
    int32_t m_convolutionReciprocal { -1 };
    int32_t m_convolutionPreserveAlpha { -1 };
    uint32_t m_taps { 0 };
    uint32_t m_displacementProgram { 0 };
    int32_t m_displacementTile { -1 };
    int32_t m_displacementArea { -1 };
    int32_t m_displacementClip { -1 };
    int32_t m_displacementHeld { -1 };
    int32_t m_displacementMapPlace { -1 };
    int32_t m_displacementFactors { -1 };
    int32_t m_displacementShifts { -1 };
    int32_t m_displacementMode { -1 };
    int32_t m_displacementColour { -1 };
    uint32_t m_map { 0 };
    // Shader filters' programs: uniforms tile, area, inputRect.
    GPUShaderPrograms m_shaderPrograms;
    uint32_t m_quadBuffer { 0 };
    // What one stage writes before it replaces the texture's pixels.
    Target m_scratch;
    // The shadow family's plane, and what one of its passes writes.
    Target m_plane;
    Target m_planeScratch;
};

} // namespace glimt::render
