#pragma once

// Runs a cached node's filters in GL over the texture its content was drawn into, as the
// renderer's chain runs them over the cache's pixels: each filter over its stage, the stage
// before as its input, what lies outside the stage cleared. The filters GL runs compute each
// pixel with the processor's integer arithmetic, so that the texture holds the words the
// processor would have made: colour matrices whose sums stay in 32-bit fixed point (and those
// that only scale alpha). Any other filter leaves the chain to the processor.

#include "render/gpu/GLStateRecord.h"
#include "render/software/RenderNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace glimt::render {

class GPUFilterChain {
public:
    explicit GPUFilterChain(GLStateRecord& state)
        : m_state(state)
    {
    }
    // Needs the GL context current.
    ~GPUFilterChain();
    GPUFilterChain(const GPUFilterChain&) = delete;
    GPUFilterChain& operator=(const GPUFilterChain&) = delete;

    // Whether GL runs the first count filters (a null filter passes its input on).
    static bool runsInGL(const std::vector<SurfaceFilter*>& filters, size_t count);

    // Runs filters[i] over stages[i] of the texture (RGBA8 of width x height holding the
    // cache's words, bytes blue, green, red, alpha) for each stage, in place. Needs the GL
    // context current and runsInGL true; false on a GL failure, with the reason.
    bool run(uint32_t texture, int32_t width, int32_t height, const std::vector<SurfaceFilter*>& filters,
        const std::vector<foundation::SRECT>& stages, std::string& reason);

private:
    bool build(std::string& reason);
    bool sizeScratch(int32_t width, int32_t height);

    GLStateRecord& m_state;
    uint32_t m_program { 0 };
    int32_t m_tileLocation { -1 };
    int32_t m_stageLocation { -1 };
    int32_t m_routeLocation { -1 };
    int32_t m_alphaFactorLocation { -1 };
    int32_t m_matrixLocation { -1 };
    int32_t m_transparentLocation { -1 };
    uint32_t m_quadBuffer { 0 };
    // What one stage writes before it replaces the texture's pixels.
    uint32_t m_scratch { 0 };
    uint32_t m_scratchFramebuffer { 0 };
    int32_t m_scratchWidth { 0 };
    int32_t m_scratchHeight { 0 };
};

} // namespace glimt::render
