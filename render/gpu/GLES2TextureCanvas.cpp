#include "render/gpu/GLES2TextureCanvas.h"

#include "bitmap/Canvas.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>

namespace glimt::render {

GLES2TextureCanvas::GLES2TextureCanvas(GLStateRecord& state, uint32_t texture, int32_t width, int32_t height)
    : m_state(state)
    , m_texture(texture)
    , m_width(width)
    , m_height(height)
{
}

GLES2TextureCanvas::~GLES2TextureCanvas()
{
    releaseResources();
}

void GLES2TextureCanvas::releaseResources()
{
    for (uint32_t* framebuffer : { &m_framebuffer, &m_scratchFramebuffer }) {
        m_state.forgetFramebuffer(*framebuffer);
        if (*framebuffer)
            glDeleteFramebuffers(1, framebuffer);
        *framebuffer = 0;
    }
    m_state.forgetTexture(m_scratch);
    if (m_scratch)
        glDeleteTextures(1, &m_scratch);
    m_scratch = 0;
    m_scratchWidth = m_scratchHeight = 0;
}

bool GLES2TextureCanvas::ensureFramebuffer(uint32_t& framebuffer, uint32_t texture)
{
    if (!framebuffer) {
        glGenFramebuffers(1, &framebuffer);
        m_state.bindFramebuffer(framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    } else {
        m_state.bindFramebuffer(framebuffer);
    }
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GLES2TextureCanvas::bindTarget()
{
    if (ensureFramebuffer(m_framebuffer, m_texture))
        m_state.viewport(0, 0, m_width, m_height);
}

void GLES2TextureCanvas::unbindTarget()
{
    m_state.bindFramebuffer(0);
}

void GLES2TextureCanvas::clear(uint32_t argb)
{
    if (!ensureFramebuffer(m_framebuffer, m_texture))
        return;
    // The texel's channels hold the word's bytes: blue in red, red in blue.
    m_state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
    m_state.colourMask(true);
    glClearColor(float(argb & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float((argb >> 16) & 0xFF) / 255.0f,
        float(argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    m_state.bindFramebuffer(0);
}

void GLES2TextureCanvas::flush()
{
    glFlush();
}

void GLES2TextureCanvas::resize(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || (width == m_width && height == m_height))
        return;
    m_state.bindTexture(0, m_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    m_width = width;
    m_height = height;
    setRefreshPending(true);
}

void GLES2TextureCanvas::copyFromCanvas(bitmap::Canvas& source, const bitmap::SRECT& sourceRect, int32_t x, int32_t y)
{
    if (source.format() == bitmap::kCanvasFormat555 || !source.lock(nullptr))
        return;
    // The rectangle cut to the source, then to where it lands in the texture.
    int64_t x0 = std::max<int64_t>(sourceRect.xmin, 0), y0 = std::max<int64_t>(sourceRect.ymin, 0);
    int64_t x1 = std::min<int64_t>(sourceRect.xmax, source.width());
    int64_t y1 = std::min<int64_t>(sourceRect.ymax, source.height());
    const int64_t toX = int64_t(x) + (x0 - sourceRect.xmin), toY = int64_t(y) + (y0 - sourceRect.ymin);
    const int64_t skipX = std::max<int64_t>(0, -toX), skipY = std::max<int64_t>(0, -toY);
    x0 += skipX;
    y0 += skipY;
    x1 = std::min<int64_t>(x1, x0 + (m_width - std::max<int64_t>(toX, 0)));
    y1 = std::min<int64_t>(y1, y0 + (m_height - std::max<int64_t>(toY, 0)));
    if (x0 < x1 && y0 < y1 && source.getBits() && source.getRowBytes() % 4 == 0) {
        m_state.bindTexture(0, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, source.getRowBytes() / 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(std::max<int64_t>(toX, 0)), GLint(std::max<int64_t>(toY, 0)),
            GLsizei(x1 - x0), GLsizei(y1 - y0), GL_RGBA, GL_UNSIGNED_BYTE,
            source.getBits() + y0 * source.getRowBytes() + x0 * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    source.unlock(0);
}

void GLES2TextureCanvas::readPixels(bitmap::Canvas& destination)
{
    if (destination.format() == bitmap::kCanvasFormat555 || destination.width() < m_width
        || destination.height() < m_height || !ensureFramebuffer(m_framebuffer, m_texture)) {
        m_state.bindFramebuffer(0);
        return;
    }
    if (destination.lock(nullptr)) {
        if (destination.getBits() && destination.getRowBytes() % 4 == 0) {
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glPixelStorei(GL_PACK_ROW_LENGTH, destination.getRowBytes() / 4);
            glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, destination.getBits());
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        }
        destination.unlock(0);
    }
    m_state.bindFramebuffer(0);
}

bool GLES2TextureCanvas::scroll(int32_t dx, int32_t dy, int32_t height, int32_t width)
{
    width = std::min(width, m_width);
    height = std::min(height, m_height);
    const int64_t keptColumns = int64_t(width) - std::llabs(int64_t(dx));
    const int64_t keptRows = int64_t(height) - std::llabs(int64_t(dy));
    if ((dx == 0 && dy == 0) || keptColumns <= 0 || keptRows <= 0)
        return true;
    const GLint fromX = dx < 0 ? -dx : 0, fromY = dy < 0 ? -dy : 0;
    const GLint toX = dx > 0 ? dx : 0, toY = dy > 0 ? dy : 0;
    // The pixels that move are copied out, then back at their new place.
    if (m_scratchWidth < keptColumns || m_scratchHeight < keptRows) {
        if (!m_scratch)
            glGenTextures(1, &m_scratch);
        m_state.bindTexture(0, m_scratch);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_scratchWidth = std::max(m_scratchWidth, int32_t(keptColumns));
        m_scratchHeight = std::max(m_scratchHeight, int32_t(keptRows));
        glTexImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA8, m_scratchWidth, m_scratchHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Its framebuffer is made again for the new storage.
        m_state.forgetFramebuffer(m_scratchFramebuffer);
        if (m_scratchFramebuffer)
            glDeleteFramebuffers(1, &m_scratchFramebuffer);
        m_scratchFramebuffer = 0;
    }
    bool moved = false;
    if (ensureFramebuffer(m_framebuffer, m_texture)) {
        m_state.bindTexture(0, m_scratch);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, fromX, fromY, GLsizei(keptColumns), GLsizei(keptRows));
        if (ensureFramebuffer(m_scratchFramebuffer, m_scratch)) {
            m_state.bindTexture(0, m_texture);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, toX, toY, 0, 0, GLsizei(keptColumns), GLsizei(keptRows));
            moved = glGetError() == GL_NO_ERROR;
        }
    }
    m_state.bindFramebuffer(0);
    m_scrolls += moved ? 1 : 0;
    return moved;
}

void GLES2TextureCanvas::setSmoothing(bool smoothing)
{
    m_state.bindTexture(0, m_texture);
    const GLint sampling = smoothing ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling);
}

} // namespace glimt::render
