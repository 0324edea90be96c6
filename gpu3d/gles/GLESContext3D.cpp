/*
 * Carries out the engine's commands on a GL ES context and keeps the GL buffers, programs and
 * off-screen back buffer they need. Uploads fill the resources; executeCommand() then validates a
 * command, makes the context current, binds the target and either clears or goes on to draw().
 * Draws share m_drawState, a record of what GL was last given, so that equal state is not sent
 * twice; code that changes this state outside a draw has to call forgetDrawState(). Reading and
 * sharing the back buffer both go through bindBackBufferForReading(), which resolves multisampling
 * first.
 */
#include "gpu3d/gles/GLESContext3D.h"

#include "gpu3d/qeln/NativeShaderEmitter.h"
#include "gpu3d/qeln/QelnProgramSummary.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace glimt::gpu3d {

namespace {

constexpr int32_t kNativeCompileFailed = 3614;

// Maps the engine's factor number to GL by position, so the order of the table matters: 0 is
// GL_ZERO and 1 is GL_ONE, the pair applyFixedState() looks for to leave blending off. Numbers
// past the end fall back to GL_ONE.
GLenum blendFactor(uint32_t factor)
{
    static const GLenum factors[] = { GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
        GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_COLOR };
    return factor < std::size(factors) ? factors[factor] : GL_ONE;
}

GLenum compareFunction(uint32_t mode)
{
    // Indexed by the engine's numbering, which begins with GL_ALWAYS and so differs from the order
    // of GL's own constants. Depth and stencil tests both use it.
    static const GLenum functions[] = { GL_ALWAYS, GL_NEVER, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER,
        GL_NOTEQUAL };
    return mode < std::size(functions) ? functions[mode] : GL_ALWAYS;
}

// Needs the owning context current, since the name means nothing in another. Zeroing it makes a
// second call do nothing, as when a destructor runs after detach().
void deleteBuffer(GLuint& buffer)
{
    if (buffer)
        glDeleteBuffers(1, &buffer);
    buffer = 0;
}

// Makes a GL buffer of `bytes` without data, or 0.
GLuint makeBuffer(GLenum target, size_t bytes)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    if (!buffer)
        return 0;
    glBindBuffer(target, buffer);
    glBufferData(target, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    return buffer;
}

// Makes the GL buffer at its full size on the first upload, then writes only the given range;
// later uploads reuse it. The error query at the end also catches an allocation that failed in
// makeBuffer().
bool uploadBufferRange(GLenum target, GLuint& buffer, size_t totalBytes, size_t offset, const void* data,
    size_t bytes)
{
    if (!buffer)
        buffer = makeBuffer(target, totalBytes);
    if (!buffer)
        return false;
    glBindBuffer(target, buffer);
    glBufferSubData(target, GLintptr(offset), GLsizeiptr(bytes), data);
    glBindBuffer(target, 0);
    return glGetError() == GL_NO_ERROR;
}

// Decides the orientation of a draw. The constants, the winding and the scissor all ask here and
// have to agree, or a texture target would come out mirrored, culled on the wrong side or cut in
// the wrong place.
bool drawsIntoTexture(const Context3DState& state)
{
    return state.renderTargets[0].texture != nullptr;
}

uint32_t detectCompressedFormats(platform::PlatformGLContext& gl)
{
    return compressedFormatsOf([&gl](const char* name) { return gl.hasExtension(name); }, gl.glesMajorVersion());
}

} // namespace

// Builds the mask from extension names and the major version without calling GL itself. With S3TC,
// PVRTC and version 3 the bits add up to 0xDD, and dropping 0x40 because 0x10 is there leaves
// 0x9D. PVRTC alone on version 2 gives 0x44.
uint32_t compressedFormatsOf(const std::function<bool(const char*)>& hasExtension, int glesMajorVersion)
{
    bool s3tc = hasExtension("GL_EXT_texture_compression_s3tc");
    uint32_t formats = 0;
    if (s3tc || hasExtension("GL_EXT_texture_compression_dxt1"))
        formats |= 0x01;
    if (s3tc || hasExtension("GL_EXT_texture_compression_dxt5"))
        formats |= 0x10;
    if (hasExtension("GL_IMG_texture_compression_pvrtc"))
        formats |= 0x04 | 0x40;
    if (glesMajorVersion >= 3)
        formats |= 0x08 | 0x80;
    // DXT5 serves the formats with alpha before PVRTC does.
    if ((formats & 0x40) && (formats & 0x10))
        formats &= ~0x40u;
    return formats;
}

GLESIndexBuffer3D::~GLESIndexBuffer3D()
{
    // When the context cannot be made current the name is left alone: deleting it then would act
    // on whichever context is current, where the same number may be another buffer.
    if (m_owner && glesOwner(m_owner)->glContext().makeCurrent())
        deleteBuffer(m_buffer);
}

void GLESIndexBuffer3D::detach()
{
    // The buffer is freed before the base class's detach(), while m_owner can still be used to
    // reach the context.
    if (m_owner && glesOwner(m_owner)->glContext().makeCurrent())
        deleteBuffer(m_buffer);
    IndexBuffer3DResource::detach();
}

// recordUpload() stands last in the condition, so a missing owner, null data or a failed
// makeCurrent() leaves the recorded ranges and index bounds as they were.
bool GLESIndexBuffer3D::upload(const uint16_t* indices, uint32_t start, uint32_t count)
{
    // Another context (the display's) may be current: the buffer is this context's.
    if (!m_owner || !indices || !glesOwner(m_owner)->glContext().makeCurrent() || !recordUpload(indices, start, count))
        return false;
    // An index takes 2 bytes: 6 indices from start 3 are 12 bytes written at offset 6.
    return uploadBufferRange(GL_ELEMENT_ARRAY_BUFFER, m_buffer, size_t(numIndices()) * 2, size_t(start) * 2, indices,
        size_t(count) * 2);
}

GLESVertexBuffer3D::~GLESVertexBuffer3D()
{
    if (m_owner && glesOwner(m_owner)->glContext().makeCurrent())
        deleteBuffer(m_buffer);
}

void GLESVertexBuffer3D::detach()
{
    if (m_owner && glesOwner(m_owner)->glContext().makeCurrent())
        deleteBuffer(m_buffer);
    VertexBuffer3DResource::detach();
}

bool GLESVertexBuffer3D::upload(const float* data, uint32_t startVertex, uint32_t count)
{
    // Here too the range is marked last, and one that does not fit the buffer is refused before GL
    // is called.
    if (!m_owner || !data || !glesOwner(m_owner)->glContext().makeCurrent()
        || !pendingRanges().markUploaded(startVertex, count))
        return false;
    // A vertex is data32PerVertex() values of 4 bytes: with 5 of them it takes 20 bytes, and
    // startVertex 10 begins at byte 200.
    size_t vertexBytes = size_t(data32PerVertex()) * 4;
    return uploadBufferRange(GL_ARRAY_BUFFER, m_buffer, vertexBytes * numVertices(), vertexBytes * startVertex, data,
        vertexBytes * count);
}

void GLESProgram3D::detach()
{
    if (m_owner)
        glesOwner(m_owner)->glContext().makeCurrent();
    // The GL program is dropped at this point because the right context is current and the owner
    // is still known.
    m_program.reset();
    Program3DResource::detach();
}

// Checks first and GL work last: each program is validated, then the linkage of the pair, then the
// baseline limits, and only then are both translated and built. The results stay in locals until
// the build succeeds, so a failure at an earlier step leaves the previous program and its
// summaries in use. A failed translation or build puts its text into validation.
bool GLESProgram3D::upload(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength,
    QelnValidationContext& validation)
{
    GLESContext3D* context = glesOwner(m_owner);
    if (!context)
        return false;
    int level = qelnLevelForProfile(context->profile());
    // The kind is set before each check so that an error is reported against the right program.
    // When both are bad, the fragment program is the one reported.
    validation.setProgramKind("fragment");
    if (!validateQelnProgram(fragment, fragmentLength, false, level, validation))
        return false;
    validation.setProgramKind("vertex");
    if (!validateQelnProgram(vertex, vertexLength, false, level, validation))
        return false;
    QelnProgramSummary vertexSummaryOfUpload;
    QelnProgramSummary fragmentSummaryOfUpload;
    summarizeQelnProgram(vertex, vertexLength, vertexSummaryOfUpload);
    summarizeQelnProgram(fragment, fragmentLength, fragmentSummaryOfUpload);
    if (!checkQelnLinkage(fragmentSummaryOfUpload, vertexSummaryOfUpload, validation))
        return false;
    if (context->profile() == ProfileBaselineConstrained || context->profile() == ProfileBaseline) {
        // The check gets copies, so whatever it changes in a summary reaches neither the
        // translation nor the summaries kept at the end.
        QelnProgramSummary vertexAccounted = vertexSummaryOfUpload;
        QelnProgramSummary fragmentAccounted = fragmentSummaryOfUpload;
        if (!checkNativeProgramPair(context->profile() == ProfileBaselineConstrained, vertex, vertexLength,
                vertexAccounted, fragment, fragmentLength, fragmentAccounted, validation))
            return false;
    }
    if (!context->glContext().makeCurrent())
        return false;
    // options holds bare pointers into these two strings, so they have to live until both
    // translations are done.
    std::string vendor = context->glContext().vendor();
    std::string renderer = context->glContext().renderer();
    QelnGlslOptions options;
    options.vendor = vendor.c_str();
    options.renderer = renderer.c_str();
    options.glslVersion = context->glslVersion();
    QelnGlslProgramText text;
    if (!translateQelnToGlsl(text, GlslStage::Vertex, vertex, vertexLength, vertexSummaryOfUpload, options)
        || !translateQelnToGlsl(text, GlslStage::Fragment, fragment, fragmentLength, fragmentSummaryOfUpload, options)) {
        validation.setTextError(kNativeCompileFailed, "the program could not be rewritten");
        return false;
    }
    auto program = std::make_unique<render::SharedGLSLProgram>();
    std::string log;
    if (!program->build(text, log)) {
        validation.setTextError(kNativeCompileFailed, log);
        return false;
    }
    // No step from here on returns false, so the program, the constants record, the summaries and
    // the id change together.
    m_program = std::move(program);
    // The new program's uniforms hold nothing yet.
    m_setConstants.known = false;
    vertexSummary = vertexSummaryOfUpload;
    fragmentSummary = fragmentSummaryOfUpload;
    renewId();
    context->programUploaded(this);
    return true;
}

GLESContext3D::GLESContext3D(std::unique_ptr<platform::PlatformGLContext> gl, int32_t profile, int32_t contentVersion)
    : Context3DBase(profile, contentVersion)
    , m_gl(std::move(gl))
{
}

render::VideoFrameUploader* GLESContext3D::videoFrameUploader()
{
    // Made on first use. A refusal is remembered, so create() is not tried again and later calls
    // return null at once; callers have to expect null.
    if (!m_videoUploader && !m_videoUploaderRefused) {
        std::string reason;
        m_videoUploader = render::VideoFrameUploader::create(*m_gl, reason);
        m_videoUploaderRefused = !m_videoUploader;
    }
    return m_videoUploader.get();
}

GLESContext3D::~GLESContext3D()
{
    // shutdown() comes first because the resources free their GL objects through glContext(),
    // which needs m_gl alive. The render targets and the back buffer go last and need the context
    // current themselves.
    shutdown();
    m_videoUploader.reset();
    if (m_gl && m_gl->makeCurrent()) {
        m_renderTargets.clear();
        freeBackBuffer();
    }
}

void GLESContext3D::presentBackBuffer()
{
    Context3DBase::presentBackBuffer();
    if (m_gl->makeCurrent())
        m_renderTargets.purgeUnused();
}

// Has to succeed before the context is used: the size limit, the BGRA flag and the compressed
// formats are filled in here.
bool GLESContext3D::initialize()
{
    if (!m_gl || !m_gl->isValid() || !m_gl->makeCurrent())
        return false;
    // Starting at 0 means that a query which writes nothing is refused as well. A limit of 1024
    // fails, 4096 is kept and 32768 is cut to 16384.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (maxSize < 2048)
        return false;
    m_maxSize = uint32_t(std::min(maxSize, 16384));
    m_storesBgra = m_gl->hasExtension("GL_EXT_texture_format_BGRA8888");
    m_compressedFormats = detectCompressedFormats(*m_gl);
    return true;
}

std::string GLESContext3D::driverInfo() const
{
    // A lost context is answered for without asking it for its vendor and renderer.
    if (m_gl->isContextLost())
        return "OpenGL (Context Failed)";
    return "OpenGL ES (" + m_gl->vendor() + " " + m_gl->renderer() + ")";
}

Resource3D* GLESContext3D::createTexture(uint32_t width, uint32_t height, uint32_t format,
    bool optimizeForRenderToTexture, uint32_t streamingLevels)
{
    return adopt(new GLESTexture3D(this, width, height, format, optimizeForRenderToTexture, streamingLevels));
}

Resource3D* GLESContext3D::createCubeTexture(uint32_t size, uint32_t format, bool optimizeForRenderToTexture,
    uint32_t streamingLevels)
{
    return adopt(new GLESCubeTexture3D(this, size, format, optimizeForRenderToTexture, streamingLevels));
}

Resource3D* GLESContext3D::createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
    bool optimizeForRenderToTexture)
{
    return adopt(new GLESRectangleTexture3D(this, width, height, format, optimizeForRenderToTexture));
}

Resource3D* GLESContext3D::createVideoTexture()
{
    return adopt(new GLESVideoTexture3D(this));
}

Resource3D* GLESContext3D::createProgram()
{
    return adopt(new GLESProgram3D(this));
}

Resource3D* GLESContext3D::createIndexBuffer(uint32_t numIndices, uint32_t usage)
{
    // No GL buffer exists yet: the first upload() makes it, and draw() turns down an index buffer
    // that has none.
    return adopt(new GLESIndexBuffer3D(this, numIndices, usage));
}

Resource3D* GLESContext3D::createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex, uint32_t usage,
    uint32_t instancesPerElement)
{
    return adopt(new GLESVertexBuffer3D(this, numVertices, data32PerVertex, usage, instancesPerElement));
}

// Expects the context to be current. Names and sizes return to 0 together, so the next
// bindBackBuffer() finds no match and builds anew.
void GLESContext3D::freeBackBuffer()
{
    GLuint framebuffers[] = { m_framebuffer, m_multisampleFramebuffer };
    GLuint renderbuffers[] = { m_colour, m_depthStencil, m_multisampleColour };
    for (GLuint framebuffer : framebuffers) {
        if (framebuffer)
            glDeleteFramebuffers(1, &framebuffer);
    }
    for (GLuint renderbuffer : renderbuffers) {
        if (renderbuffer)
            glDeleteRenderbuffers(1, &renderbuffer);
    }
    m_framebuffer = m_colour = m_depthStencil = m_multisampleFramebuffer = m_multisampleColour = 0;
    m_framebufferWidth = m_framebufferHeight = 0;
    m_framebufferAntiAlias = 0;
}

// A depth and stencil renderbuffer of the size (multisampled with samples > 0) attached to the
// bound framebuffer.
GLuint GLESContext3D::attachDepthStencil(uint32_t width, uint32_t height, GLsizei samples)
{
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // The sample count has to equal that of the colour buffer, or GL calls the framebuffer
    // incomplete.
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    // The packed buffer is attached at both points one after the other because core GL ES 2 has no
    // combined depth and stencil attachment.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    return renderbuffer;
}

// With antiAlias on GL ES 3, draws go to a multisampled framebuffer (1 << antiAlias samples, at
// most 4 and at most what the device takes, fewer after a refusal) that is resolved into the
// single-sampled one by a blit before it is read; without, to the single-sampled one.
bool GLESContext3D::bindBackBuffer()
{
    const BackBufferConfiguration& back = state().backBuffer;
    // The comparison is with what was asked for, not with what the device granted: after a
    // fallback to fewer samples m_framebufferAntiAlias still holds the requested value, so the
    // next call reuses the buffers instead of trying the refused counts again.
    if (m_framebuffer && back.width == m_framebufferWidth && back.height == m_framebufferHeight
        && back.enableDepthAndStencil == m_framebufferDepth && back.antiAlias == m_framebufferAntiAlias) {
        const GLuint bound = m_multisampleFramebuffer ? m_multisampleFramebuffer : m_framebuffer;
        if (!m_drawState.known || m_drawState.framebuffer != bound)
            glBindFramebuffer(GL_FRAMEBUFFER, bound);
        m_drawState.framebuffer = bound;
        return true;
    }
    // New framebuffers may take the names of those freed.
    forgetDrawState();
    // 0 names neither of the new framebuffers, so the next call binds explicitly.
    m_drawState.framebuffer = 0;
    freeBackBuffer();
    bool es3 = m_gl->glesMajorVersion() >= 3;
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glGenRenderbuffers(1, &m_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
    // Core GL ES 2 has no 8-bit RGBA renderbuffer, hence GL_RGBA4 there. On ES 3 the format is the
    // same as the multisampled buffer's, which the resolving blit requires.
    glRenderbufferStorage(GL_RENDERBUFFER, es3 ? GL_RGBA8 : GL_RGBA4, GLsizei(back.width), GLsizei(back.height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
    // antiAlias 1 asks for 2 samples, 2 and above for 4. With antiAlias 0 or on ES 2 the count is
    // 0 and multisampling is skipped.
    GLsizei samples = es3 && back.antiAlias ? GLsizei(1) << std::min<uint32_t>(back.antiAlias, 2) : 0;
    if (samples) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        samples = std::min(samples, GLsizei(most));
    }
    // In this case depth and stencil belong to the multisampled framebuffer; the single-sampled
    // one has colour only and receives the resolved picture.
    if (samples > 1 && makeMultisampleBuffer(back, samples)) {
        m_framebufferWidth = back.width;
        m_framebufferHeight = back.height;
        m_framebufferDepth = back.enableDepthAndStencil;
        m_framebufferAntiAlias = back.antiAlias;
        return true;
    }
    // A refused multisample attempt has deleted the framebuffer it had bound, so this one has to
    // be bound again before anything is attached or checked.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    if (back.enableDepthAndStencil)
        m_depthStencil = attachDepthStencil(back.width, back.height, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // This puts m_framebuffer back to 0, so a later call starts afresh and does not take the
        // incomplete buffer for a usable one.
        freeBackBuffer();
        return false;
    }
    m_framebufferWidth = back.width;
    m_framebufferHeight = back.height;
    m_framebufferDepth = back.enableDepthAndStencil;
    m_framebufferAntiAlias = back.antiAlias;
    return true;
}

// The multisampled draw framebuffer, its sample count halved after each refusal; false (with
// nothing kept of it) when even 2 samples are refused.
bool GLESContext3D::makeMultisampleBuffer(const BackBufferConfiguration& back, GLsizei samples)
{
    for (; samples > 1; samples /= 2) {
        // Older errors are cleared so that the check below judges this attempt alone. Starting
        // from 4 the loop tries 4, then 2, and ends at 1.
        forgetGLErrors();
        glGenFramebuffers(1, &m_multisampleFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_multisampleFramebuffer);
        glGenRenderbuffers(1, &m_multisampleColour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_multisampleColour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, GLsizei(back.width), GLsizei(back.height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_multisampleColour);
        if (back.enableDepthAndStencil)
            m_depthStencil = attachDepthStencil(back.width, back.height, samples);
        if (glGetError() == GL_NO_ERROR && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            return true;
        GLuint framebuffer = std::exchange(m_multisampleFramebuffer, 0);
        glDeleteFramebuffers(1, &framebuffer);
        // m_depthStencil is given up as well: it was made with this attempt's sample count, and
        // the next attempt or the single-sampled fallback makes its own.
        GLuint renderbuffers[] = { std::exchange(m_multisampleColour, 0), std::exchange(m_depthStencil, 0) };
        for (GLuint renderbuffer : renderbuffers) {
            if (renderbuffer)
                glDeleteRenderbuffers(1, &renderbuffer);
        }
    }
    return false;
}

// The back buffer's pixels where glReadPixels reads them: a multisampled one resolved first.
bool GLESContext3D::bindBackBufferForReading()
{
    // A multisampled buffer is resolved with a blit, outside the draws' state.
    forgetDrawState();
    if (!bindBackBuffer())
        return false;
    if (!m_multisampleFramebuffer)
        return true;
    GLint width = GLint(m_framebufferWidth), height = GLint(m_framebufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_multisampleFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
    // A blit obeys the scissor test, and one left on by a draw would let only part of the picture
    // be resolved.
    glDisable(GL_SCISSOR_TEST);
    // Source and destination rectangles have to be identical when the source is multisampled.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Both the read and the draw binding move to the resolved buffer, since glReadPixels refuses a
    // multisampled framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    return glGetError() == GL_NO_ERROR;
}

// Validation comes before any GL work, and a command that does nothing succeeds before a target is
// bound for it.
bool GLESContext3D::executeCommand()
{
    Context3DState& state = const_cast<Context3DState&>(*executing());
    if (!validateDraw(state, nullptr))
        return false;
    if (!m_gl->makeCurrent())
        return false;
    if (state.isNoOp())
        return true;
    if (!bindTarget(state))
        return false;
    if (state.command == Context3DCommand::Draw)
        return draw(state);
    forgetDrawState();
    // glClear obeys the scissor test and the write masks, which the last draw may have narrowed,
    // so all of them are opened first. The record no longer fits GL after that, which is why the
    // state was forgotten and the next draw sends its own again.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(state.clearRed, state.clearGreen, state.clearBlue, state.clearAlpha);
    glClearDepthf(state.clearDepth);
    glClearStencil(state.clearStencil);
    GLbitfield bits = (state.clearMask & ClearColor ? GL_COLOR_BUFFER_BIT : 0)
        | (state.clearMask & ClearDepth ? GL_DEPTH_BUFFER_BIT : 0)
        | (state.clearMask & ClearStencil ? GL_STENCIL_BUFFER_BIT : 0);
    glClear(bits);
    markCleared();
    return glGetError() == GL_NO_ERROR;
}

bool GLESContext3D::bindTarget(const Context3DState& state)
{
    // A back buffer draw keeps the record and sends the viewport only if it differs, while a
    // texture target starts from a forgotten state each time.
    if (!state.renderTargets[0].texture) {
        if (!bindBackBuffer())
            return false;
        const uint32_t viewport[2] = { state.backBuffer.width, state.backBuffer.height };
        if (!m_drawState.known || !std::equal(viewport, viewport + 2, m_drawState.viewport))
            glViewport(0, 0, GLsizei(viewport[0]), GLsizei(viewport[1]));
        std::copy(viewport, viewport + 2, m_drawState.viewport);
        return true;
    }
    // Binding a texture target may clear it, which sets state of its own; the back buffer is
    // bound again after it.
    forgetDrawState();
    // draw() marks the state as known again after drawing into the texture, so this 0 is what
    // makes the next back buffer draw bind its own framebuffer.
    m_drawState.framebuffer = 0;
    if (!m_renderTargets.bind(state, renderTargetSlots(), glslVersion() >= 3))
        return false;
    glViewport(0, 0, GLsizei(state.activeTarget.width), GLsizei(state.activeTarget.height));
    m_drawState.viewport[0] = state.activeTarget.width;
    m_drawState.viewport[1] = state.activeTarget.height;
    return true;
}

// Sampler i uses texture unit i; samplers that are not declared or have no texture storage are
// passed over. Unit 0 is active again on return.
void GLESContext3D::applySamplers(const Context3DState& state)
{
    for (unsigned i = 0; i < kFragmentSamplerCount; ++i) {
        const SamplerRecord& record = state.samplers[i];
        GLESTextureStorage* storage = state.textures[i] ? glesStorageOf(state.textures[i]) : nullptr;
        if (!record.declared() || !storage)
            continue;
        GLenum target = storage->target();
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(target, storage->name());
        // A rectangle or video texture has its one level only.
        uint32_t kind = state.textures[i]->kind();
        unsigned mip = kind == ResourceKindRectangleTexture || kind == ResourceKindVideoTexture ? 0 : record.mip();
        // The smaller levels are rebuilt only when a sampler asks for them, so a target sampled
        // without mips does not pay for it.
        if (mip != 0 && storage->mipsStale()) {
            // Rendering into the texture changed level 0 alone: the smaller levels follow it.
            glGenerateMipmap(target);
            storage->setMipsStale(false);
        }
        bool linear = record.filter() != 0;
        // mip 0 reads one level, 1 the nearest level and 2 a blend of two levels, each combined
        // with the linear or nearest choice between texels.
        GLenum minify = linear ? GL_LINEAR : GL_NEAREST;
        if (mip == 1)
            minify = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mip == 2)
            minify = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        // Cube maps are sampled clamped, whatever the sampler asks.
        unsigned wrap = target == GL_TEXTURE_CUBE_MAP ? 0 : record.wrap();
        // A wrap of 1 repeats both ways, 3 only along U and 2 only along V; other values clamp
        // both.
        bool repeatU = wrap == 1 || wrap == 3;
        bool repeatV = wrap == 1 || wrap == 2;
        // The texture keeps its parameters: set only when this draw samples it otherwise.
        const uint32_t sampling = 0x10000u | (minify - GL_NEAREST) << 4 | (linear ? 8u : 0u) | (repeatU ? 2u : 0u)
            | (repeatV ? 1u : 0u);
        // The key packs all the parameters set below. Linear filtering with blended levels,
        // repeated both ways, gives 0x10000 + 0x1030 + 8 + 2 + 1 = 0x1103B. The 0x10000 keeps
        // nearest and clamped without mips, where the other parts are all 0, from giving a key of
        // 0.
        if (!storage->changeSampling(sampling))
            continue;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minify));
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, repeatU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, repeatV ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Expects the program to be in use already, since glUniform calls write to the current one.
void GLESContext3D::applyConstants(const Context3DState& state, GLESProgram3D& program)
{
    const render::SharedGLSLProgram& gl = *program.program();
    // The program's uniforms hold what the last draw with it set: the same registers are not
    // sent again.
    GLESProgram3D::SetConstants& set = program.setConstants();
    const float yflip = drawsIntoTexture(state) ? -1.0f : 1.0f;
    // The stamp stands in for the register contents, which saves comparing them one by one. yflip
    // is compared by itself because the target can change while the registers do not.
    if (set.known && set.yflip == yflip && set.stamp == state.constantsStamp)
        return;
    set.known = true;
    set.yflip = yflip;
    set.stamp = state.constantsStamp;
    // Vertex registers go out as one array where the program has it, and as single uniforms picked
    // by register index where it lists them. A location below 0 means the uniform is absent.
    if (gl.vertexConstantArrayLocation() >= 0)
        glUniform4fv(gl.vertexConstantArrayLocation(), kVertexConstantRegisters, state.vertexConstants[0]);
    for (const auto& uniform : gl.constantUniforms(GlslStage::Vertex))
        glUniform4fv(uniform.location, 1, state.vertexConstants[uniform.index]);
    for (const auto& uniform : gl.constantUniforms(GlslStage::Fragment))
        glUniform4fv(uniform.location, 1, state.fragmentConstants[uniform.index]);
    // The back buffer is read back bottom row first and turned over then, so GL's own
    // orientation serves; a texture's first row is its top, where a draw into it turns up
    // only upside down.
    if (gl.yflipLocation() >= 0)
        glUniform1f(gl.yflipLocation(), yflip);
}

// True means that GL already had these streams and nothing was sent; false is not a failure.
bool GLESContext3D::applyStreams(const Context3DState& state, const GLESProgram3D& program)
{
    DrawStateRecord::Stream wanted[kVertexStreamCount] {};
    for (unsigned i = 0; i < kVertexStreamCount; ++i) {
        GLint location = program.program()->attributeLocation(i);
        const VertexStreamBinding& stream = state.streams[i];
        // The location is noted even when no buffer follows. The entry then keeps buffer 0, and
        // the loop below switches that attribute array off instead of letting it read from an
        // earlier buffer.
        wanted[i].location = location;
        if (location < 0)
            continue;
        auto* buffer = static_cast<GLESVertexBuffer3D*>(stream.buffer);
        if (!buffer || stream.format == 0)
            continue;
        // Other formats carry their count of floats as the value divided by 16, so 48 gives 3. The
        // stride is in bytes: 5 values a vertex make 20.
        bool bytes = stream.format == StreamBytes4;
        wanted[i] = { location, buffer->buffer(), bytes ? 4 : GLint(stream.format / 16), bytes,
            GLsizei(buffer->data32PerVertex() * 4), uint32_t(stream.byteOffset) };
    }
    if (m_drawState.known && std::equal(std::begin(wanted), std::end(wanted), std::begin(m_drawState.streams)))
        return true;
    std::copy(std::begin(wanted), std::end(wanted), std::begin(m_drawState.streams));
    for (const DrawStateRecord::Stream& stream : wanted) {
        if (stream.location < 0)
            continue;
        if (!stream.buffer) {
            glDisableVertexAttribArray(GLuint(stream.location));
            continue;
        }
        // glVertexAttribPointer takes hold of the buffer bound at that moment, so each stream
        // binds its own first and the binding can be cleared after the loop. Bytes are normalized:
        // 255 reaches the shader as 1.0.
        glBindBuffer(GL_ARRAY_BUFFER, stream.buffer);
        glVertexAttribPointer(GLuint(stream.location), stream.components, stream.bytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
            stream.bytes ? GL_TRUE : GL_FALSE, stream.stride, reinterpret_cast<const void*>(uintptr_t(stream.offset)));
        glEnableVertexAttribArray(GLuint(stream.location));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return false;
}

// Has to cover whatever applyFixedState() and applyStencil() read from the state, or a change in
// it would go unnoticed and never be sent. Stencil and scissor fields stay 0 while those tests are
// off, so a new stencil mask sends nothing until stencil is in use.
GLESContext3D::DrawStateRecord::Fixed GLESContext3D::fixedStateOf(const Context3DState& state) const
{
    DrawStateRecord::Fixed fixed {};
    fixed.blendSource = state.blendSource;
    fixed.blendDestination = state.blendDestination;
    fixed.colourMask = state.flags & 0xF;
    // Bit 1 tells whether the target has depth and stencil and bit 0 whether depth is written; the
    // depth test depends on both.
    fixed.depth = (state.activeTarget.enableDepthAndStencil ? 2u : 0u) | ((state.flags & 0x10) ? 1u : 0u);
    fixed.depthCompare = state.depthCompare;
    fixed.frontFace = drawsIntoTexture(state) ? 1 : 0;
    fixed.culling = state.culling;
    fixed.stencilMode = state.stencilMode();
    if (fixed.stencilMode) {
        fixed.stencilWriteMask = state.stencilWriteMask;
        fixed.stencilReadMask = state.stencilReadMask;
        fixed.stencilReference = state.stencilReference;
        fixed.front = state.frontStencil;
        fixed.back = state.backStencil;
    }
    if (state.scissorWidth > 0 && state.scissorHeight > 0) {
        fixed.scissor[0] = state.scissorX;
        // GL counts rows of the back buffer from the bottom: with a height of 100, a scissor at y
        // 10 that is 20 high starts at 100 - 10 - 20 = 70. A texture is drawn upside down, so
        // there y is used as it is.
        fixed.scissor[1] = drawsIntoTexture(state)
            ? state.scissorY
            : GLint(state.activeTarget.height) - state.scissorY - state.scissorHeight;
        fixed.scissor[2] = state.scissorWidth;
        fixed.scissor[3] = state.scissorHeight;
    }
    return fixed;
}

// True means that the record already matched and nothing was sent.
bool GLESContext3D::applyFixedState(const Context3DState& state)
{
    DrawStateRecord::Fixed fixed = fixedStateOf(state);
    if (m_drawState.known && fixed == m_drawState.fixed)
        return true;
    m_drawState.fixed = fixed;
    // Source factor one with destination factor zero just replaces the target's colour, which is
    // also what GL does with blending off.
    bool blend = !(state.blendSource == 1 && state.blendDestination == 0);
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(blendFactor(state.blendSource), blendFactor(state.blendDestination));
    } else {
        glDisable(GL_BLEND);
    }
    glColorMask(state.flags & 1, (state.flags >> 1) & 1, (state.flags >> 2) & 1, (state.flags >> 3) & 1);
    bool depthWrite = state.flags & 0x10;
    // With writing off and a comparison that passes everything the test would have no effect. With
    // writing on it stays enabled even for CompareAlways, because GL writes no depth while the
    // test is disabled.
    if (!state.activeTarget.enableDepthAndStencil || (!depthWrite && state.depthCompare == CompareAlways)) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(compareFunction(state.depthCompare));
        glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    }
    // The back buffer is never drawn into the stage here, so faces keep GL's orientation; drawn
    // upside down into a texture, they are wound the other way round.
    glFrontFace(drawsIntoTexture(state) ? GL_CW : GL_CCW);
    static const GLenum cullFaces[] = { GL_NONE, GL_FRONT, GL_BACK, GL_FRONT_AND_BACK };
    // Values above FaceFrontAndBack are treated like FaceNone, which keeps them from indexing
    // cullFaces.
    if (state.culling == FaceNone || state.culling > FaceFrontAndBack) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(cullFaces[state.culling]);
    }
    applyStencil(state);
    if (state.scissorWidth > 0 && state.scissorHeight > 0) {
        glEnable(GL_SCISSOR_TEST);
        GLint y = drawsIntoTexture(state) ? state.scissorY
                                          : GLint(state.activeTarget.height) - state.scissorY - state.scissorHeight;
        glScissor(state.scissorX, y, state.scissorWidth, state.scissorHeight);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    return false;
}

void GLESContext3D::applyStencil(const Context3DState& state)
{
    // The position is the engine's action number. GL_INCR and GL_DECR stop at the ends of the
    // range, the WRAP forms go round, and an unknown action keeps the stored value.
    static const GLenum actions[] = { GL_KEEP, GL_ZERO, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
        GL_REPLACE };
    auto action = [](uint32_t value) { return value < std::size(actions) ? actions[value] : GL_KEEP; };
    unsigned mode = state.stencilMode();
    if (mode == 0) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    glStencilMask(state.stencilWriteMask);
    auto apply = [&](GLenum face, const StencilActions& record) {
        glStencilFuncSeparate(face, compareFunction(record.compare), GLint(state.stencilReference), state.stencilReadMask);
        glStencilOpSeparate(face, action(record.actionOnDepthPassStencilFail), action(record.actionOnDepthFail),
            action(record.actionOnBothPass));
    };
    // Mode 3 gives each face its own record. Mode 1 uses the back record for both faces, and what
    // remains, mode 2, the front record.
    if (mode == 3) {
        apply(GL_BACK, state.backStencil);
        apply(GL_FRONT, state.frontStencil);
        return;
    }
    apply(GL_FRONT_AND_BACK, mode == 1 ? state.backStencil : state.frontStencil);
}

bool GLESContext3D::draw(const Context3DState& state)
{
    auto* program = static_cast<GLESProgram3D*>(state.program);
    auto* indices = static_cast<GLESIndexBuffer3D*>(state.indexBuffer);
    // A program that was never built or an index buffer that was never uploaded ends the draw
    // before any state is touched.
    if (!program->program() || !indices->buffer())
        return false;
    ++m_drawsMade;
    const bool known = m_drawState.known;
    const GLuint name = program->program()->name();
    // The program has to be current before applyConstants() sets its uniforms. The name is stored
    // in the record only further down, so the comparison for the counter still sees the previous
    // draw's program.
    if (!known || m_drawState.program != name)
        program->program()->use();
    applyConstants(state, *program);
    applySamplers(state);
    const bool streamsKept = applyStreams(state, *program);
    const bool fixedKept = applyFixedState(state);
    // A draw counts as kept only if program, streams and fixed state all matched; constants and
    // textures play no part.
    if (known && m_drawState.program == name && streamsKept && fixedKept)
        ++m_drawsOverKeptState;
    m_drawState.program = name;
    // Set only now, when program, streams and fixed state have all been sent and the record
    // describes GL in full.
    m_drawState.known = true;
    // glDrawElements takes its start as a byte offset into the buffer bound here: firstIndex 6
    // starts at byte 12, and 2 triangles read 6 indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->buffer());
    // The checks before leave GL nothing to refuse, so no error query holds the draw up.
    glDrawElements(GL_TRIANGLES, GLsizei(state.numTriangles * 3), GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(uintptr_t(state.firstIndex) * 2));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

bool GLESContext3D::drawToBitmapData(const Context3DSurface& surface)
{
    if (!validateReadBack(nullptr) || !readBackBuffer(surface))
        return false;
    // The draw call count starts over only once the pixels have been read; a failed read leaves it
    // as it was.
    resetDrawCallCount();
    return true;
}

// Returns the single-sampled colour renderbuffer with the picture resolved into it, or 0 on
// failure. This context keeps the ownership: freeBackBuffer() deletes the name when the back
// buffer is rebuilt, so a caller may neither delete it nor hold on to it past that.
GLuint GLESContext3D::shareBackBuffer()
{
    if (!m_gl->makeCurrent() || !bindBackBufferForReading())
        return 0;
    // The sharing context reads the renderbuffer next: what this context drew must be done.
    glFinish();
    return m_colour;
}

bool GLESContext3D::readBackBuffer(const Context3DSurface& surface)
{
    if (!surface.pixels || !m_gl->makeCurrent() || !bindBackBufferForReading())
        return false;
    // Only the area common to both is copied; surface pixels beyond the back buffer keep their
    // values.
    uint32_t width = std::min(surface.width, state().backBuffer.width);
    uint32_t height = std::min(surface.height, state().backBuffer.height);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL's row 0 is the bottom one, so the top of the picture is in the last rows: a surface 400
    // high over a back buffer 600 high reads rows 200 to 599.
    glReadPixels(0, GLint(state().backBuffer.height - height), GLsizei(width), GLsizei(height), GL_RGBA,
        GL_UNSIGNED_BYTE, rgba.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    for (uint32_t y = 0; y < height; ++y) {
        // Output row 0 comes from the last row read, which turns the picture the right way up.
        const uint8_t* row = rgba.data() + size_t(height - 1 - y) * width * 4;
        // rowPixels counts pixels, not bytes, and may differ from the width copied.
        uint32_t* out = surface.pixels + y * surface.rowPixels;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + 4 * x;
            // GL delivers the bytes as red, green, blue, alpha, and the surface takes 0xAARRGGBB:
            // the bytes 10 20 30 FF become 0xFF102030.
            out[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    return true;
}

} // namespace glimt::gpu3d
