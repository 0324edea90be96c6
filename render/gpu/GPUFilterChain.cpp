#include "render/gpu/GPUFilterChain.h"

#include "render/gpu/SharedGLSLProgram.h"
#include "render/software/BitmapFilterImpl.h"
#include "render/software/SurfaceFilters.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <memory>

namespace glimt::render {

namespace {

// A colour matrix over the stage, zero outside it, word for word as the processor's filter:
// alpha alone scaled on the stored bytes (route 0), or each channel un-premultiplied by the
// reciprocal table, multiplied in 11-bit fixed point, truncated, clamped and premultiplied
// again (route 1). Texels hold the words' bytes: blue, green, red, alpha.
const char* const kColourMatrixFragmentSource = R"(#version 300 es
precision highp float;
precision highp int;
uniform highp sampler2D source;
uniform ivec4 stage;
uniform int route;
uniform uint alphaFactor;
uniform int matrix[20];
uniform uint transparentResult;
out vec4 result;

uint scaleByAlpha(uint pixel, uint alpha)
{
    uint scaled = 0u;
    for (uint shift = 0u; shift < 32u; shift += 8u) {
        uint t = ((pixel >> shift) & 255u) * alpha;
        scaled |= ((t + ((t + 127u) >> 8) + 128u) >> 8) << shift;
    }
    return scaled;
}

uint mapped(uint stored)
{
    if (route == 0)
        return (((stored & 0x00FF00FFu) * alphaFactor >> 8) & 0x00FF00FFu)
            | (((stored >> 8) & 0x00FF00FFu) * alphaFactor & 0xFF00FF00u);
    if (stored == 0u)
        return transparentResult;
    uint alpha = stored >> 24;
    uint straight = stored;
    if (alpha != 255u) {
        uint reciprocal = alpha == 0u ? 0u : 65280u / alpha;
        straight = stored & 0xFF000000u;
        for (uint shift = 0u; shift < 24u; shift += 8u)
            straight |= min((reciprocal * ((stored >> shift) & 255u) + 127u) >> 8, 255u) << shift;
    }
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
    if (at.x >= stage.x && at.y >= stage.y && at.x < stage.z && at.y < stage.w) {
        uvec4 c = uvec4(floor(texelFetch(source, at, 0) * 255.0 + 0.5));
        word = mapped(c.a << 24 | c.b << 16 | c.g << 8 | c.r);
    }
    result = vec4(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u), float(word >> 24))
        / 255.0;
}
)";

// The settings of a filter GL runs, or null.
const BitmapFilterImpl* gpuColourMatrixOf(const SurfaceFilter* filter)
{
    const auto* impl = dynamic_cast<const BitmapFilterImpl*>(filter);
    if (!impl || impl->movieType() != FilterKind::ColorMatrix)
        return nullptr;
    return colorMatrixRouteOf(impl->record().matrix) == ColorMatrixRoute::Float ? nullptr : impl;
}

} // namespace

GPUFilterChain::~GPUFilterChain()
{
    m_state.forgetProgram(m_program);
    m_state.forgetBuffer(m_quadBuffer);
    m_state.forgetTexture(m_scratch);
    m_state.forgetFramebuffer(m_scratchFramebuffer);
    if (m_program)
        glDeleteProgram(m_program);
    if (m_quadBuffer)
        glDeleteBuffers(1, &m_quadBuffer);
    if (m_scratch)
        glDeleteTextures(1, &m_scratch);
    if (m_scratchFramebuffer)
        glDeleteFramebuffers(1, &m_scratchFramebuffer);
}

bool GPUFilterChain::runsInGL(const std::vector<SurfaceFilter*>& filters, size_t count)
{
    for (size_t i = 0; i < count && i < filters.size(); ++i) {
        if (filters[i] && !gpuColourMatrixOf(filters[i]))
            return false;
    }
    return true;
}

bool GPUFilterChain::build(std::string& reason)
{
    if (m_program)
        return true;
    std::string log;
    m_program = linkGLSLProgram(kTileQuadVertexSource, kColourMatrixFragmentSource, { { 0, "position" } }, log);
    if (!m_program) {
        reason = "the colour matrix program does not build: " + log;
        return false;
    }
    m_tileLocation = glGetUniformLocation(m_program, "tile");
    m_stageLocation = glGetUniformLocation(m_program, "stage");
    m_routeLocation = glGetUniformLocation(m_program, "route");
    m_alphaFactorLocation = glGetUniformLocation(m_program, "alphaFactor");
    m_matrixLocation = glGetUniformLocation(m_program, "matrix");
    m_transparentLocation = glGetUniformLocation(m_program, "transparentResult");
    m_state.useProgram(m_program);
    glUniform1i(glGetUniformLocation(m_program, "source"), 0);
    glGenBuffers(1, &m_quadBuffer);
    return glGetError() == GL_NO_ERROR;
}

bool GPUFilterChain::sizeScratch(int32_t width, int32_t height)
{
    if (m_scratch && width == m_scratchWidth && height == m_scratchHeight)
        return true;
    if (!m_scratch)
        glGenTextures(1, &m_scratch);
    if (!m_scratchFramebuffer)
        glGenFramebuffers(1, &m_scratchFramebuffer);
    m_state.bindTexture(0, m_scratch);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    m_state.bindFramebuffer(m_scratchFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_scratch, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_scratchWidth = complete ? width : 0;
    m_scratchHeight = complete ? height : 0;
    return complete;
}

bool GPUFilterChain::run(uint32_t texture, int32_t width, int32_t height, const std::vector<SurfaceFilter*>& filters,
    const std::vector<foundation::SRECT>& stages, std::string& reason)
{
    if (!build(reason))
        return false;
    if (!sizeScratch(width, height)) {
        reason = "the GL ES context refuses the filters' target";
        return false;
    }
    m_state.setEnabled(GLStateRecord::Capability::Blend, false);
    m_state.setEnabled(GLStateRecord::Capability::StencilTest, false);
    m_state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
    m_state.setEnabled(GLStateRecord::Capability::DepthTest, false);
    m_state.setEnabled(GLStateRecord::Capability::CullFace, false);
    m_state.colourMask(true);
    m_state.useProgram(m_program);
    glUniform4f(m_tileLocation, 0, 0, 2.0f / float(width), 2.0f / float(height));
    const GLfloat corners[] = { 0, 0, GLfloat(width), 0, 0, GLfloat(height), GLfloat(width), GLfloat(height) };
    m_state.bindArrayBuffer(m_quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    for (size_t i = 0; i < stages.size() && i < filters.size(); ++i) {
        const BitmapFilterImpl* filter = gpuColourMatrixOf(filters[i]);
        if (!filter)
            continue;
        const FilterRecord record = filter->record();
        const ColorMatrixRoute route = colorMatrixRouteOf(record.matrix);
        GLint matrix[20];
        for (size_t k = 0; k < 20; ++k)
            matrix[k] = GLint(std::lrintf(record.matrix[k] * 2048));
        // What a transparent pixel becomes, from the processor's filter itself.
        uint32_t transparent = 0;
        makeSurfaceFilter(record)->apply(reinterpret_cast<uint8_t*>(&transparent), 4, 1, 1);
        const foundation::SRECT& stage = stages[i];
        glUniform4i(m_stageLocation, stage.xmin, stage.ymin, stage.xmax, stage.ymax);
        glUniform1i(m_routeLocation, route == ColorMatrixRoute::AlphaOnly ? 0 : 1);
        glUniform1ui(m_alphaFactorLocation, GLuint(record.matrix[18] * 256));
        glUniform1iv(m_matrixLocation, 20, matrix);
        glUniform1ui(m_transparentLocation, transparent);
        m_state.bindFramebuffer(m_scratchFramebuffer);
        m_state.viewport(0, 0, width, height);
        m_state.bindTexture(0, texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The stage's output replaces the texture's pixels, read from the scratch target.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    }
    glDisableVertexAttribArray(0);
    m_state.bindFramebuffer(0);
    if (glGetError() != GL_NO_ERROR) {
        reason = "GL failed running the filters";
        return false;
    }
    return true;
}

} // namespace glimt::render
