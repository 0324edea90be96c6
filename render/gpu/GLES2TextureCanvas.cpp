/*
 * Carries out a canvas's clears, copies, scrolls, clipping and read-backs as GL calls on one
 * texture, through a framebuffer made on first need. Public calls reach GL under a GLUse, which
 * nests, so methods can call one another. Bindings, viewport, scissor and colour mask go through
 * m_state, while pixel store settings go straight to GL and row lengths return to 0 after use. For
 * the processor, lockPixels reads the texture into m_mapped and unlockPixels uploads it again.
 */
#include "render/gpu/GLES2TextureCanvas.h"

#include "bitmap/Canvas.h"
#include "platform/gl/PlatformGLContext.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace glimt::render {

namespace {

// The part of {x, y, width, height} inside a canvas of that size, and how far its corner moved
// in: false when nothing is left.
struct ClampedRect {
    int32_t x, y, width, height, skipX, skipY;
};
// Sums are made in 64 bits, so a corner plus a size cannot overflow. On an 8x4 canvas, {-3, 2, 10,
// 5} becomes 7x2 at (0, 2) with skipX 3 and skipY 0. On false, out is left as it was.
bool clampToCanvas(int32_t x, int32_t y, int32_t width, int32_t height, int32_t canvasWidth, int32_t canvasHeight,
    ClampedRect& out)
{
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, canvasWidth);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, canvasHeight);
    if (width <= 0 || height <= 0 || x0 >= x1 || y0 >= y1)
        return false;
    out = { int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0), int32_t(x0 - x), int32_t(y0 - y) };
    return true;
}

} // namespace

// m_ownGL stays null here, which is what makes GLUse do no context work and the destructor leave
// the caller's texture alone.
GLES2TextureCanvas::GLES2TextureCanvas(GLStateRecord& state, uint32_t texture, int32_t width, int32_t height)
    : bitmap::Canvas(nullptr, width, height, bitmap::kCanvasFormatPremultiplied32, 0)
    , m_state(state)
    , m_texture(texture)
    , m_width(width)
    , m_height(height)
{
}

GLES2TextureCanvas::GLES2TextureCanvas(
    std::unique_ptr<platform::PlatformGLContext> gl, int32_t width, int32_t height, uint32_t format, uint32_t flags)
    : bitmap::Canvas(nullptr, width, height, format, flags)
    , m_ownGL(std::move(gl))
    , m_state(m_ownState)
    , m_texture(0)
    , m_width(width)
    , m_height(height)
{
}

// tooLarge is set only by the size check; other failures leave it false. On a failed return the
// use ends first, then the canvas is destroyed and its destructor opens a use of its own to delete
// what was made.
std::unique_ptr<GLES2TextureCanvas> GLES2TextureCanvas::createSurface(platform::PlatformGLContext& shareWith,
    int32_t width, int32_t height, uint32_t format, uint32_t flags, bool& tooLarge, std::string& reason)
{
    tooLarge = false;
    if (width <= 0 || height <= 0
        || (format != bitmap::kCanvasFormatOpaque32 && format != bitmap::kCanvasFormatPremultiplied32)) {
        reason = "a texture canvas holds 32-bit pixels of a positive size";
        return nullptr;
    }
    std::unique_ptr<platform::PlatformGLContext> gl = platform::createHeadlessGLContext(reason, 3, &shareWith);
    if (!gl)
        return nullptr;
    std::unique_ptr<GLES2TextureCanvas> canvas(new GLES2TextureCanvas(std::move(gl), width, height, format, flags));
    GLUse use(*canvas);
    if (!use) {
        reason = "the texture canvas's context cannot be made current";
        return nullptr;
    }
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (width > largest || height > largest) {
        tooLarge = true;
        reason = "larger than GL's largest texture (" + std::to_string(largest) + ")";
        return nullptr;
    }
    glGenTextures(1, &canvas->m_texture);
    canvas->m_state.bindTexture(0, canvas->m_texture);
    // The storage has no mipmaps, which GL's default minifying filter would need before the
    // texture could be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR || !canvas->ensureFramebuffer(canvas->m_framebuffer, canvas->m_texture)) {
        reason = "the GL ES context refuses the texture canvas's texture";
        return nullptr;
    }
    // Its pixels are not current until they are filled.
    canvas->setRefreshPending(true);
    // ensureFramebuffer has left the texture's framebuffer bound, so this clear fills the new
    // storage, whose contents are undefined until then. Scissor and colour mask both limit
    // glClear, so they are opened first.
    canvas->m_state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
    canvas->m_state.colourMask(true);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    canvas->m_state.bindFramebuffer(0);
    return canvas;
}

// At a depth above 0 the context is already current and is not made current again. A use that
// fails leaves the depth alone.
GLES2TextureCanvas::GLUse::GLUse(GLES2TextureCanvas& canvas)
    : m_canvas(canvas)
    , m_ready(!canvas.m_ownGL || canvas.m_useDepth > 0
          || (canvas.m_ownGL->isValid() && !canvas.m_ownGL->isContextLost() && canvas.m_ownGL->makeCurrent()))
{
    if (m_ready)
        ++canvas.m_useDepth;
}

GLES2TextureCanvas::GLUse::~GLUse()
{
    // The order of these tests matters: a failed use never counted itself, so it must not
    // decrement, and an inner one decrements and stops, keeping the context current for the outer
    // call.
    if (!m_ready || --m_canvas.m_useDepth > 0 || !m_canvas.m_ownGL)
        return;
    // What other contexts of the share group read of the texture is complete once this returns.
    glFinish();
    m_canvas.m_ownGL->releaseCurrent();
}

GLES2TextureCanvas::~GLES2TextureCanvas()
{
    // Held to the end of the destructor, so the use inside releaseResources is nested and the
    // context is still current when the texture is deleted. Members go after it, so m_ownGL still
    // exists when the context is released.
    GLUse use(*this);
    if (!use)
        return;
    releaseResources();
    if (m_ownGL && m_texture) {
        m_state.forgetTexture(m_texture);
        glDeleteTextures(1, &m_texture);
    }
}

// Drops only what can be made again, not m_texture. With names and scratch sizes at 0,
// ensureFramebuffer and scroll rebuild them on the next need.
void GLES2TextureCanvas::releaseResources()
{
    GLUse use(*this);
    if (!use)
        return;
    for (uint32_t* framebuffer : { &m_framebuffer, &m_scratchFramebuffer }) {
        // GL unbinds a deleted framebuffer and may hand its name out again, so the record must not
        // go on holding the old name as bound.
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

// Serves both the canvas's texture and the scratch one, and leaves the framebuffer bound whatever
// the result. An existing framebuffer is not attached again, so it must be passed with the texture
// it was made for.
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
    GLUse use(*this);
    if (use && ensureFramebuffer(m_framebuffer, m_texture))
        m_state.viewport(0, 0, m_width, m_height);
}

void GLES2TextureCanvas::unbindTarget()
{
    if (GLUse use(*this); use)
        m_state.bindFramebuffer(0);
}

void GLES2TextureCanvas::clear(uint32_t argb)
{
    GLUse use(*this);
    if (!use || !ensureFramebuffer(m_framebuffer, m_texture))
        return;
    // The texel's channels hold the word's bytes: blue in red, red in blue.
    m_state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
    m_state.colourMask(true);
    // For 0xFF336699 this gives red 0.6 (0x99), green 0.4 (0x66), blue 0.2 (0x33) and alpha 1.
    glClearColor(float(argb & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float((argb >> 16) & 0xFF) / 255.0f,
        float(argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    m_state.bindFramebuffer(0);
}

void GLES2TextureCanvas::flush()
{
    if (GLUse use(*this); use)
        glFlush();
}

void GLES2TextureCanvas::resize(int32_t width, int32_t height)
{
    GLUse use(*this);
    if (!use || width < 1 || height < 1 || (width == m_width && height == m_height))
        return;
    m_state.bindTexture(0, m_texture);
    // The texture keeps its name, so m_framebuffer stays attached and takes the new storage.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    m_width = width;
    m_height = height;
    setRefreshPending(true);
}

void GLES2TextureCanvas::copyFromCanvas(bitmap::Canvas& source, const bitmap::SRECT& sourceRect, int32_t x, int32_t y)
{
    GLUse use(*this);
    if (!use || source.format() == bitmap::kCanvasFormat555 || !source.lock(nullptr))
        return;
    // The rectangle cut to the source, then to where it lands in the texture.
    int64_t x0 = std::max<int64_t>(sourceRect.xmin, 0), y0 = std::max<int64_t>(sourceRect.ymin, 0);
    int64_t x1 = std::min<int64_t>(sourceRect.xmax, source.width());
    int64_t y1 = std::min<int64_t>(sourceRect.ymax, source.height());
    // Cutting the source's left or top edge moves the landing point by as much; one still negative
    // cuts the source further. With sourceRect.xmin -5 and x -10, x0 is 0 and toX is -5, so skipX
    // is 5 and source column 5 lands in texture column 0.
    const int64_t toX = int64_t(x) + (x0 - sourceRect.xmin), toY = int64_t(y) + (y0 - sourceRect.ymin);
    const int64_t skipX = std::max<int64_t>(0, -toX), skipY = std::max<int64_t>(0, -toY);
    x0 += skipX;
    y0 += skipY;
    x1 = std::min<int64_t>(x1, x0 + (m_width - std::max<int64_t>(toX, 0)));
    y1 = std::min<int64_t>(y1, y0 + (m_height - std::max<int64_t>(toY, 0)));
    if (x0 < x1 && y0 < y1 && source.getBits() && source.getRowBytes() % 4 == 0) {
        m_state.bindTexture(0, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // The row length counts pixels, hence the test that row bytes divide by 4. It goes back to
        // 0 afterwards because unlockPixels uploads tightly packed rows without setting it.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, source.getRowBytes() / 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(std::max<int64_t>(toX, 0)), GLint(std::max<int64_t>(toY, 0)),
            GLsizei(x1 - x0), GLsizei(y1 - y0), GL_RGBA, GL_UNSIGNED_BYTE,
            source.getBits() + y0 * source.getRowBytes() + x0 * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    source.unlock(0);
}

bool GLES2TextureCanvas::readRect(
    uint8_t* destination, int32_t rowStride, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ClampedRect part;
    GLUse use(*this);
    // The destination is laid out for the rectangle asked for, not the clamped part, so a row must
    // also hold the skipped pixels: 10 pixels asked at x -3 are 3 skipped and 7 read, needing a
    // stride of at least 40 bytes.
    if (!use || !destination || rowStride <= 0 || rowStride % 4
        || !clampToCanvas(x, y, width, height, m_width, m_height, part)
        || int64_t(part.width + part.skipX) * 4 > rowStride)
        return false;
    bool read = false;
    if (ensureFramebuffer(m_framebuffer, m_texture)) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowStride / 4);
        glReadPixels(part.x, part.y, part.width, part.height, GL_RGBA, GL_UNSIGNED_BYTE,
            destination + ptrdiff_t(part.skipY) * rowStride + ptrdiff_t(part.skipX) * 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        read = glGetError() == GL_NO_ERROR;
    }
    m_state.bindFramebuffer(0);
    return read;
}

void GLES2TextureCanvas::readPixels(bitmap::Canvas& destination)
{
    // The lock is tried last, so this early return owes no unlock.
    if (destination.format() == bitmap::kCanvasFormat555 || destination.width() < m_width
        || destination.height() < m_height || !destination.lock(nullptr))
        return;
    if (destination.getBits())
        readRect(destination.getBits(), destination.getRowBytes(), 0, 0, m_width, m_height);
    destination.unlock(0);
}

void GLES2TextureCanvas::copyFromFramebuffer(const bitmap::SRECT& rect)
{
    ClampedRect part;
    GLUse use(*this);
    if (!use
        || !clampToCanvas(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin, m_width, m_height, part))
        return;
    // The framebuffer read is whichever the caller drew into: the binding is not changed.
    m_state.bindTexture(0, m_texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, part.x, part.y, part.x, part.y, part.width, part.height);
}

void GLES2TextureCanvas::makeTarget(int32_t mode, const bitmap::SRECT* rect)
{
    GLUse use(*this);
    if (!use || !ensureFramebuffer(m_framebuffer, m_texture))
        return;
    m_targetMode = mode;
    m_state.viewport(0, 0, m_width, m_height);
    ClampedRect part;
    m_targetClipped = rect != nullptr;
    if (rect && clampToCanvas(rect->xmin, rect->ymin, rect->xmax - rect->xmin, rect->ymax - rect->ymin, m_width,
                    m_height, part)) {
        m_state.setEnabled(GLStateRecord::Capability::ScissorTest, true);
        m_state.scissor(part.x, part.y, part.width, part.height);
    } else if (rect) {
        // A rectangle outside the surface: nothing is drawn.
        m_state.setEnabled(GLStateRecord::Capability::ScissorTest, true);
        // Turning the test off here would let draws cover the whole surface; an empty scissor box
        // discards them.
        m_state.scissor(0, 0, 0, 0);
    } else {
        m_state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
    }
}

bool GLES2TextureCanvas::lockPixels()
{
    // The base canvas's size does not follow resize, and users of the mapped bits go by that size,
    // so a texture that differs from it is not mapped.
    if (width() != m_width || height() != m_height || !m_texture)
        return false;
    const int32_t rowBytes = m_width * 4;
    m_mapped.assign(size_t(rowBytes) * size_t(m_height), 0);
    if (!readRect(m_mapped.data(), rowBytes, 0, 0, m_width, m_height)) {
        m_mapped.clear();
        return false;
    }
    // The bits are set only once the read has succeeded. A 100x50 canvas maps 50 rows of 400
    // bytes, its end at byte 20000, one past the last.
    setRowBytes(rowBytes);
    setBits(m_mapped.data());
    setBitsEnd(m_mapped.data() + m_mapped.size());
    return true;
}

void GLES2TextureCanvas::unlockPixels(int)
{
    if (m_mapped.empty())
        return;
    if (GLUse use(*this); use) {
        m_state.bindTexture(0, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, m_mapped.data());
    }
    // The pointers are cleared before the vector frees the memory they point into, whether or not
    // the upload could be made.
    setBits(nullptr);
    setBitsEnd(nullptr);
    m_mapped.clear();
    m_mapped.shrink_to_fit();
}

bool GLES2TextureCanvas::scroll(int32_t dx, int32_t dy, int32_t height, int32_t width)
{
    GLUse use(*this);
    if (!use)
        return false;
    width = std::min(width, m_width);
    height = std::min(height, m_height);
    // 64 bits hold the absolute value of every int32_t. Shifts as large as the area return below,
    // before dx or dy is negated in 32 bits.
    const int64_t keptColumns = int64_t(width) - std::llabs(int64_t(dx));
    const int64_t keptRows = int64_t(height) - std::llabs(int64_t(dy));
    if ((dx == 0 && dy == 0) || keptColumns <= 0 || keptRows <= 0)
        return true;
    // In a 100x80 area, dx -10 and dy 5 keep 90x75 pixels, read from (10, 0) and written to (0,
    // 5).
    const GLint fromX = dx < 0 ? -dx : 0, fromY = dy < 0 ? -dy : 0;
    const GLint toX = dx > 0 ? dx : 0, toY = dy > 0 ? dy : 0;
    // The pixels that move are copied out, then back at their new place.
    if (m_scratchWidth < keptColumns || m_scratchHeight < keptRows) {
        if (!m_scratch)
            glGenTextures(1, &m_scratch);
        m_state.bindTexture(0, m_scratch);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Each axis only grows until releaseResources, so scrolls of varying shapes soon stop
        // allocating.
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
        // Copying straight within m_texture would read and write the same image in one call, which
        // GL leaves undefined. Each copy reads the bound framebuffer and writes the bound texture,
        // so both bindings are switched between the two.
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
    GLUse use(*this);
    if (!use)
        return;
    // Filters belong to the texture object, so the choice holds until the next call and survives a
    // resize.
    m_state.bindTexture(0, m_texture);
    const GLint sampling = smoothing ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling);
}

} // namespace glimt::render
