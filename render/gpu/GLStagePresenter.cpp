/*
 * Composites a frame in an offscreen framebuffer: present clears it to the background, puts the
 * shared layers down in order and draws the stage picture last. createHeadless gives a presenter
 * with its program and GL names ready, but resize must succeed before present or readPixels can.
 * Public methods that use GL make the context current first; the private drawing, upload and
 * surface helpers rely on their caller for that. uploadPicture and pictureTexture share one
 * texture and its recorded size, by which present decides whether a picture drawn in GL can be
 * used.
 */
#include "render/gpu/GLStagePresenter.h"

#include "render/gpu/SharedGLSLProgram.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace glimt::render {

namespace {

// The quad covers the destination given by the viewport; its texture coordinates put the
// picture's first row at the top. The picture's pixels are 0xAARRGGBB words, so their bytes in
// memory are B, G, R, A: the fragment stage swaps them back.
const char* const kVertexSource = R"(#version 100
attribute vec2 corner;
// The part of the texture drawn: u0, v0, u1, v1.
uniform vec4 part;
varying vec2 uv;
void main()
{
    uv = part.xy + vec2(corner.x + 1.0, 1.0 - corner.y) * 0.5 * (part.zw - part.xy);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// On a little-endian machine the word 0xFF102030 lies in memory as 30 20 10 FF. Uploaded as RGBA,
// it is sampled with red 0x30 and blue 0x10; the swizzle gives red 0x10 and blue 0x30 again.
const char* const kFragmentSource = R"(#version 100
precision mediump float;
uniform sampler2D picture;
varying vec2 uv;
void main()
{
    gl_FragColor = texture2D(picture, uv).bgra;
}
)";

// Triangle strip order: bottom left, bottom right, top left, top right. The vertex stage gives the
// bottom corners v1 and the top corners v0, so v runs down the picture.
const GLfloat kCorners[] = { -1, -1, 1, -1, -1, 1, 1, 1 };

} // namespace

// Incremented before use, so the first presenter gets 1. Being atomic, it gives different numbers
// to presenters constructed on different threads at once.
std::atomic<uint64_t> GLStagePresenter::s_shareGroups { 0 };

std::unique_ptr<GLStagePresenter> GLStagePresenter::createHeadless(std::string& reason)
{
    std::unique_ptr<platform::PlatformGLContext> gl = platform::createHeadlessGLContext(reason, 3);
    if (!gl)
        return nullptr;
    // blitLayer needs glBlitFramebuffer and separate read and draw framebuffer bindings, which GL
    // ES 2 lacks.
    if (gl->glesMajorVersion() < 3) {
        reason = "the GL ES context is of version 2: its framebuffers cannot be blitted";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<GLStagePresenter> presenter(new GLStagePresenter(std::move(gl)));
    // buildProgram issues GL calls without making the context current itself, so the order
    // matters. On failure the unique_ptr runs the destructor, which frees whatever had been made.
    if (!presenter->makeCurrent() || !presenter->buildProgram()) {
        reason = "the GL ES context cannot draw the stage";
        return nullptr;
    }
    return presenter;
}

GLStagePresenter::GLStagePresenter(std::unique_ptr<platform::PlatformGLContext> gl)
    : m_gl(std::move(gl))
    , m_shareGroup(++s_shareGroups)
{
}

bool GLStagePresenter::makeCurrent()
{
    if (!m_gl->makeCurrent())
        return false;
    // Claimed only once the context is current; a failed switch leaves the shared state's recorded
    // user as it was.
    m_gl->sharedGLState().claim(platform::SharedGLState::StagePresenter, this);
    return true;
}

GLStagePresenter::~GLStagePresenter()
{
    // GL names can be deleted only with their context current. If it cannot be, the names are left
    // alone, since the calls would otherwise go to whichever context is current.
    if (!makeCurrent())
        return;
    freeSurface();
    // GL ignores the name 0 in these deletes, so a presenter whose buildProgram stopped early is
    // handled too.
    glDeleteTextures(1, &m_texture);
    glDeleteBuffers(1, &m_quadBuffer);
    glDeleteFramebuffers(1, &m_readFramebuffer);
    if (m_program)
        glDeleteProgram(m_program);
    m_gl->releaseCurrent();
}

bool GLStagePresenter::buildProgram()
{
    std::string log;
    // Binds corner to attribute 0, the index drawQuad enables and points at the quad buffer.
    GLuint program = linkGLSLProgram(kVertexSource, kFragmentSource, { { 0, "corner" } }, log);
    if (!program)
        return false;
    m_program = program;
    m_samplerLocation = glGetUniformLocation(program, "picture");
    m_partLocation = glGetUniformLocation(program, "part");
    glGenBuffers(1, &m_quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof kCorners, kCorners, GL_STATIC_DRAW);
    glGenFramebuffers(1, &m_readFramebuffer);
    // Only a name so far: storage comes with the first uploadPicture or pictureTexture, when the
    // size differs from the recorded 0 by 0.
    glGenTextures(1, &m_texture);
    return glGetError() == GL_NO_ERROR;
}

// Needs the context current. Zeroing the names and the size marks the surface as absent: present
// and readPixels then refuse, and resize builds a new one even for the former size.
void GLStagePresenter::freeSurface()
{
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteRenderbuffers(1, &m_colour);
    m_framebuffer = 0;
    m_colour = 0;
    m_width = 0;
    m_height = 0;
}

bool GLStagePresenter::resize(int32_t width, int32_t height)
{
    // The framebuffer test matters for 0 by 0 without a surface: the sizes match, yet the call
    // must go on and be refused below.
    if (width == m_width && height == m_height && m_framebuffer)
        return true;
    if (width <= 0 || height <= 0 || !makeCurrent())
        return false;
    // Stays 0 if the query fails, which refuses every size.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width > largest || height > largest)
        return false;
    // The old surface goes only after the size checks, so a size refused above leaves it usable. A
    // failure from here on leaves no surface at all.
    freeSurface();
    glGenFramebuffers(1, &m_framebuffer);
    glGenRenderbuffers(1, &m_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
    // The error check also catches storage that GL could not allocate.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
        freeSurface();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

bool GLStagePresenter::present(const StagePicture& picture, uint32_t background, const std::vector<SharedLayer>& layers,
    const DisplayLayout& layout)
{
    if (!m_framebuffer || !makeCurrent())
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // The scissor and the colour mask also limit glClear, so values left by another user of the
    // context could leave part of the old frame standing.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // For example, 0xFF8000 gives red 1.0, green 128/255 (about 0.502) and blue 0.
    glClearColor(float((background >> 16) & 0xFF) / 255.0f, float((background >> 8) & 0xFF) / 255.0f,
        float(background & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const SharedLayer& layer : layers) {
        // A layer with both names set is drawn as a texture; its renderbuffer is then ignored.
        if (layer.texture)
            drawTextureLayer(layer);
        else
            blitLayer(layer);
    }
    // A picture drawn in GL counts only if its size is that of the texture; otherwise its pixels
    // are uploaded, if it has them. With neither, the frame is just background and layers.
    bool inTexture = picture.inTexture && picture.width == m_textureWidth && picture.height == m_textureHeight;
    if (inTexture || (picture.pixels && uploadPicture(picture)))
        drawPicture(picture, layout);
    return glGetError() == GL_NO_ERROR;
}

// The layer's renderbuffer is attached to a framebuffer of this context (framebuffers are not
// shared, renderbuffers are) and copied to its place, smoothed when its size differs. Both
// keep GL's rows bottom first, so the place is turned upside down into GL's coordinates.
void GLStagePresenter::blitLayer(const SharedLayer& layer)
{
    if (!layer.renderbuffer || layer.width <= 0 || layer.height <= 0 || layer.place.isEmpty())
        return;
    // The name belongs to another context, which may have deleted it. Skipping it here avoids a GL
    // error that would make present report failure for the whole frame.
    if (!glIsRenderbuffer(layer.renderbuffer))
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, layer.renderbuffer);
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        const LayoutRect& to = layer.place;
        // At equal size nearest copies the pixels exactly.
        bool scaled = to.xmax - to.xmin != layer.width || to.ymax - to.ymin != layer.height;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        // On a surface 600 high, a place from y 10 to 110 becomes GL rows 490 to 590. A blit does
        // not blend: it overwrites what lies beneath.
        glBlitFramebuffer(0, 0, layer.width, layer.height, to.xmin, m_height - to.ymax, to.xmax, m_height - to.ymin,
            GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    }
    // Detached so that this framebuffer does not keep the renderbuffer's storage alive after its
    // own context deletes it.
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    // Points both the read and the draw binding back at the surface for the layers and the picture
    // that follow.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
}

// The texture is another context's: its sampling is set for this draw (nearest when the part
// lands pixel for pixel), and its pixels are whole, since its context finished writing them.
void GLStagePresenter::drawTextureLayer(const SharedLayer& layer)
{
    const LayoutRect& from = layer.source;
    // The layer's width and height are the divisors of the texture coordinates below, so zero must
    // not get past here.
    if (layer.width <= 0 || layer.height <= 0 || layer.place.isEmpty() || from.isEmpty()
        || !glIsTexture(layer.texture))
        return;
    // Compares the place with the source part, not with the whole texture.
    const bool scaled = layer.place.xmax - layer.place.xmin != from.xmax - from.xmin
        || layer.place.ymax - layer.place.ymin != from.ymax - from.ymin;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, layer.texture);
    const GLint sampling = scaled ? GL_LINEAR : GL_NEAREST;
    // These settings belong to the texture object, not to the context, so they stay on it after
    // this draw.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A source from x 64 to 320 in a texture 640 wide gives u from 0.1 to 0.5.
    const float part[4] = { float(from.xmin) / float(layer.width), float(from.ymin) / float(layer.height),
        float(from.xmax) / float(layer.width), float(from.ymax) / float(layer.height) };
    drawQuad(layer.place, part);
}

void GLStagePresenter::drawQuad(const LayoutRect& to, const float part[4])
{
    // The viewport alone places the quad, so the corner buffer never changes. As in blitLayer, y
    // is counted from the bottom.
    glViewport(to.xmin, m_height - to.ymax, to.xmax - to.xmin, to.ymax - to.ymin);
    glUseProgram(m_program);
    // Unit 0 is where both callers bind their texture before coming here.
    glUniform1i(m_samplerLocation, 0);
    glUniform4f(m_partLocation, part[0], part[1], part[2], part[3]);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    glEnableVertexAttribArray(0);
    // The null pointer is an offset into the bound array buffer, so the buffer must be bound
    // first.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // The colours already carry their alpha, hence the factor GL_ONE: half-transparent white is
    // stored as 0.5 and over white gives 0.5 + 0.5 * 1.0 = 1.0.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_BLEND);
    glDisableVertexAttribArray(0);
}

bool GLStagePresenter::uploadPicture(const StagePicture& picture)
{
    // A row stride shorter than the width would make rows overlap and the last one read past the
    // pixels. The caller has checked that pixels is not null.
    if (picture.width <= 0 || picture.height <= 0 || picture.rowPixels < size_t(picture.width))
        return false;
    const uint32_t* rows = picture.pixels;
    // GL is given rows without gaps. With width 100 and rowPixels 128, row 1 is copied from word
    // 128 to word 100.
    if (picture.rowPixels != size_t(picture.width)) {
        m_packed.resize(size_t(picture.width) * size_t(picture.height));
        for (int32_t y = 0; y < picture.height; ++y) {
            std::memcpy(m_packed.data() + size_t(y) * size_t(picture.width), picture.pixels + size_t(y) * picture.rowPixels,
                size_t(picture.width) * 4);
        }
        rows = m_packed.data();
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (picture.width != m_textureWidth || picture.height != m_textureHeight) {
        // GL's default minifying filter expects mipmaps; without this setting the texture would be
        // incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
        m_textureWidth = picture.width;
        m_textureHeight = picture.height;
    } else {
        // Same size: the storage is kept and only its contents are replaced.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    }
    return glGetError() == GL_NO_ERROR;
}

uint32_t GLStagePresenter::pictureTexture(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || !makeCurrent())
        return 0;
    // At an unchanged size the texture keeps its storage and contents.
    if (width != m_textureWidth || height != m_textureHeight) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (glGetError() != GL_NO_ERROR) {
            // Forgetting the size makes the next call allocate again, and keeps present from
            // matching a picture to storage that was refused.
            m_textureWidth = m_textureHeight = 0;
            return 0;
        }
        m_textureWidth = width;
        m_textureHeight = height;
    }
    return m_texture;
}

// Premultiplied source over what lies beneath.
void GLStagePresenter::drawPicture(const StagePicture&, const DisplayLayout& layout)
{
    const LayoutRect& to = layout.destination;
    if (to.isEmpty())
        return;
    // The picture may have been drawn in GL, with other textures bound since.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // The whole texture is stretched over the destination, with the nearest filter set when its
    // storage was made.
    const float whole[4] = { 0, 0, 1, 1 };
    drawQuad(to, whole);
}

bool GLStagePresenter::readPixels(std::vector<uint8_t>& rgba)
{
    if (!m_framebuffer || !makeCurrent())
        return false;
    size_t rowBytes = size_t(m_width) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * size_t(m_height));
    // Another user of the context may have bound a different framebuffer since present.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    rgba.resize(bottomUp.size());
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* to = rgba.data() + size_t(y) * rowBytes;
        // Turns the rows over: with a height of 3, output row 0 comes from GL row 2.
        std::memcpy(to, bottomUp.data() + size_t(m_height - 1 - y) * rowBytes, rowBytes);
        // The frame is opaque: a back buffer's own alpha does not reach the screen.
        for (size_t x = 3; x < rowBytes; x += 4)
            to[x] = 255;
    }
    return true;
}

bool GLStagePresenter::readLayer(const SharedLayer& layer, uint32_t* pixels, size_t rowPixels)
{
    if (!pixels || !layer.renderbuffer || layer.width <= 0 || layer.height <= 0 || rowPixels < size_t(layer.width))
        return false;
    // Needs only the read framebuffer, so a layer can be read before resize has made a surface.
    if (!m_readFramebuffer || !makeCurrent() || !glIsRenderbuffer(layer.renderbuffer))
        return false;
    size_t rowBytes = size_t(layer.width) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * size_t(layer.height));
    glBindFramebuffer(GL_FRAMEBUFFER, m_readFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, layer.renderbuffer);
    bool read = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (read) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, layer.width, layer.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    }
    // Done before the result is looked at, so a failed read also leaves the layer detached and the
    // surface bound.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    if (!read || glGetError() != GL_NO_ERROR)
        return false;
    // The renderbuffer's first row is the bottom of the picture, as the blit places it.
    for (int32_t y = 0; y < layer.height; ++y) {
        const uint8_t* from = bottomUp.data() + size_t(layer.height - 1 - y) * rowBytes;
        // The stride counts pixels, not bytes; words between the layer's width and rowPixels are
        // left untouched.
        uint32_t* to = pixels + size_t(y) * rowPixels;
        for (int32_t x = 0; x < layer.width; ++x) {
            const uint8_t* p = from + 4 * x;
            // Bytes 10 20 30 become 0xFF102030; the layer's own alpha is dropped.
            to[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    return true;
}

void GLStagePresenter::synchronize()
{
    // When the context cannot be made current this returns without waiting, and the caller gets no
    // sign of it.
    if (makeCurrent())
        glFinish();
}

} // namespace glimt::render
