/*
 * Keeps a video picture in a GL texture that the display's context can sample, and fills it from
 * decoded frames or ready-made rows. Writers work between lockFrame and unlockFrame, and writeRows
 * picks the path by format: 4:2:0 frames are uploaded as three planes and converted by the
 * fragment shader, 32-bit rows are copied directly, and 24-bit rows are drawn from a staging
 * texture. writePlanes is a separate path that leaves the conversion to an uploader. The plane has
 * its own context in the display's share group, so GL work runs under m_glLock, with the context
 * made current for the call and released after it. Red and blue are swapped in the texture, so
 * that its bytes match the words of a software picture.
 */
#include "player/view/GLES2VideoPlane.h"

#include "player/view/SoftwareVideo.h"
#include "player/view/ViewVideo.h"
#include "player/view/YuvConversion.h"
#include "render/gpu/SharedGLSLProgram.h"

#include <GLES3/gl3.h>

#include <algorithm>

namespace player {

namespace {

// Each pixel of the rows being written: the luma and the 2 x 2 block's chroma looked up in the
// five tables, each channel the clamped sum shifted out of 16-bit fixed point, as the software
// plane converts it; the texel's bytes are the word's blue, green, red and opaque alpha.
// Copied rows of 3-byte pixels come from the staging texture with the same bytes.
const char* const kVideoPlaneFragmentSource = R"(#version 300 es
precision highp float;
precision highp int;
uniform highp sampler2D lumaPlane;
uniform highp sampler2D uPlane;
uniform highp sampler2D vPlane;
uniform highp isampler2D tables;
// First row, end row, end column; a fourth of 1 copies the staging rows instead.
uniform ivec4 rows;
out vec4 result;

int byteAt(highp sampler2D plane, ivec2 at)
{
    return int(floor(texelFetch(plane, at, 0).r * 255.0 + 0.5));
}

int tableEntry(int value, int table)
{
    return texelFetch(tables, ivec2(value, table), 0).r;
}

float channel(int sum)
{
    return float(clamp(sum >> 16, 0, 255)) / 255.0;
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    if (at.y < rows.x || at.y >= rows.y || at.x >= rows.z)
        discard;
    if (rows.w == 1) {
        result = vec4(texelFetch(lumaPlane, at, 0).rgb, 0.0);
        return;
    }
    int luma = tableEntry(byteAt(lumaPlane, at), 0);
    int u = byteAt(uPlane, at / 2), v = byteAt(vPlane, at / 2);
    result = vec4(channel(luma + tableEntry(u, 1)), channel(luma + tableEntry(u, 2) + tableEntry(v, 3)),
        channel(luma + tableEntry(v, 4)), 1.0);
}
)";

} // namespace

// Returns null with a reason if the size, the context or the build fails. The new context shares
// with the display's, which is what lets the display use the plane's texture by name.
std::unique_ptr<GLES2VideoPlane> GLES2VideoPlane::create(glimt::platform::PlatformGLContext& shareWith, int32_t width,
    int32_t height, Locking locking, std::string& reason)
{
    if (width <= 0 || height <= 0) {
        reason = "a video plane needs a positive size";
        return nullptr;
    }
    std::unique_ptr<glimt::platform::PlatformGLContext> gl
        = glimt::platform::createHeadlessGLContext(reason, 3, &shareWith);
    if (!gl)
        return nullptr;
    // The shader's texelFetch and the integer table texture need ES 3, so a context that came back
    // older is of no use.
    if (gl->glesMajorVersion() < 3) {
        reason = "the video plane's context is of GL ES 2";
        return nullptr;
    }
    std::unique_ptr<GLES2VideoPlane> plane(new GLES2VideoPlane(std::move(gl), width, height, locking));
    if (!plane->build(reason))
        return nullptr;
    return plane;
}

GLES2VideoPlane::GLES2VideoPlane(
    std::unique_ptr<glimt::platform::PlatformGLContext> gl, int32_t width, int32_t height, Locking locking)
    : m_gl(std::move(gl))
    , m_planeWidth(width)
    , m_planeHeight(height)
    , m_locking(locking)
{
}

GLES2VideoPlane::~GLES2VideoPlane()
{
    // GL deletes names in whichever context is current, so this one has to be made current first.
    // The uploader goes before the rest because it was created on this context too.
    std::lock_guard<std::mutex> hold(m_glLock);
    if (!m_gl->makeCurrent())
        return;
    m_uploader.reset();
    glDeleteTextures(1, &m_texture);
    glDeleteTextures(3, m_planes);
    glDeleteTextures(1, &m_tables);
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteBuffers(1, &m_quad);
    if (m_program)
        glDeleteProgram(m_program);
    m_gl->releaseCurrent();
}

// Call with m_glLock held, as a context can be current on one thread at a time. After true, the
// caller has to release the context on every way out; after false there is nothing to release.
bool GLES2VideoPlane::enterGL()
{
    return m_gl->isValid() && !m_gl->isContextLost() && m_gl->makeCurrent();
}

void GLES2VideoPlane::leaveGL()
{
    // What the display's context reads of the texture is complete once this returns.
    glFinish();
    m_gl->releaseCurrent();
}

bool GLES2VideoPlane::build(std::string& reason)
{
    std::lock_guard<std::mutex> hold(m_glLock);
    if (!enterGL()) {
        reason = "the video plane's context cannot be made current";
        return false;
    }
    std::string log;
    m_program = glimt::render::linkGLSLProgram(
        glimt::render::kTileQuadVertexSource, kVideoPlaneFragmentSource, { { 0, "position" } }, log);
    if (!m_program) {
        reason = "the video plane's program does not build: " + log;
        m_gl->releaseCurrent();
        return false;
    }
    glUseProgram(m_program);
    // Sampler units are part of the program's state, so they are set once here. convertRows has to
    // bind its textures to the same units: luma 0, U 1, V 2, tables 3.
    glUniform1i(glGetUniformLocation(m_program, "lumaPlane"), 0);
    glUniform1i(glGetUniformLocation(m_program, "uPlane"), 1);
    glUniform1i(glGetUniformLocation(m_program, "vPlane"), 2);
    glUniform1i(glGetUniformLocation(m_program, "tables"), 3);
    glUniform4f(glGetUniformLocation(m_program, "tile"), 0, 0, 2.0f / float(m_planeWidth), 2.0f / float(m_planeHeight));
    m_rowsLocation = glGetUniformLocation(m_program, "rows");
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A plane shows transparent black until its first frame, as a new bitmap does.
    const std::vector<uint32_t> clear(size_t(m_planeWidth) * size_t(m_planeHeight), 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_planeWidth, m_planeHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
    glGenTextures(3, m_planes);
    glGenTextures(1, &m_tables);
    // None of these textures has mipmaps, and an integer texture cannot be filtered linearly. With
    // GL's default filters they would be incomplete and the shader's fetches would not give their
    // texels.
    for (uint32_t texture : { m_planes[0], m_planes[1], m_planes[2], m_tables }) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenBuffers(1, &m_quad);
    glBindBuffer(GL_ARRAY_BUFFER, m_quad);
    // Four corners in plane pixels, ordered for the triangle strip drawRows draws: two at y = 0,
    // then two at y = height.
    const GLfloat corners[] = { 0, 0, GLfloat(m_planeWidth), 0, 0, GLfloat(m_planeHeight), GLfloat(m_planeWidth),
        GLfloat(m_planeHeight) };
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    // An unusable size shows up either as an incomplete framebuffer or as a GL error, so both are
    // checked.
    const bool built = complete && glGetError() == GL_NO_ERROR;
    leaveGL();
    if (!built)
        reason = "the GL ES context refuses the video plane's texture";
    return built;
}

// With Locking::Own this blocks until the previous frame is unlocked, and the lock stays held
// after the return. A null frame is turned away before the lock is taken, so it needs no
// unlockFrame.
bool GLES2VideoPlane::lockFrame(const void* frame, int32_t* width, int32_t* height, int32_t* format)
{
    if (!frame)
        return false;
    if (m_locking == Locking::Own)
        m_frameLock.lock();
    IVideoPlane::lockFrame(frame, width, height, format);
    if (width)
        *width = m_planeWidth;
    if (height)
        *height = m_planeHeight;
    return true;
}

void GLES2VideoPlane::unlockFrame()
{
    // Only a locked plane unlocks: the own lock is held exactly while a frame is.
    const bool locked = currentFrame() != nullptr;
    // This runs while the own lock is still held, so a thread waiting in lockFrame cannot set its
    // frame until this call is over.
    IVideoPlane::unlockFrame();
    if (m_locking == Locking::Own && locked)
        m_frameLock.unlock();
}

void GLES2VideoPlane::uploadPlane(uint32_t texture, const uint8_t* bytes, int32_t width, int32_t height, int32_t stride)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The decoder's stride may be wider than the picture. With a stride of 352 and a width of 320,
    // GL skips the 32 padding bytes after each row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    // The storage is specified anew each time because the size may differ between frames, and
    // because copyRows turns the luma texture into an RGB one.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, bytes);
    // Row length stays set in the context, and the table and copied-row uploads rely on rows
    // packed at their own width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Does nothing unless a frame is locked. For 4:2:0, planeBlock is a DecodedVideoFrame rather than
// pixels, and only the rows asked for are written. The copying formats ignore firstRow and
// rowCount and need rows exactly as wide as the plane.
void GLES2VideoPlane::writeRows(
    const void* planeBlock, int32_t firstRow, int32_t rowCount, int32_t width, int32_t, int32_t format)
{
    if (!planeBlock || !currentFrame())
        return;
    switch (format) {
    case VideoRowsYuv420:
        convertRows(planeBlock, firstRow, rowCount);
        return;
    case VideoRows32Bit:
    case VideoRows24Bit:
        // As the software plane copies them: rows of the plane's width, the whole plane.
        if (width == m_planeWidth)
            copyRows(static_cast<const uint8_t*>(planeBlock), format == VideoRows24Bit, 0, m_planeHeight);
        return;
    default:
        return;
    }
}

void GLES2VideoPlane::convertRows(const void* block, int32_t firstRow, int32_t rowCount)
{
    const DecodedVideoFrame& frame = *static_cast<const DecodedVideoFrame*>(block);
    const YuvPlanes& planes = frame.planes;
    // A frame smaller than the plane fills its top left part; the shader discards the columns and
    // rows beyond, which keep their old pixels.
    const int32_t columns = std::min(planes.width, m_planeWidth);
    // The sum is taken in 64 bits, so a huge rowCount cannot overflow. It also uses firstRow
    // before it is raised to 0: rows -4 with a count of 10 end at row 6, not 10. On a plane and
    // frame of 480 rows, first row 3 and count 1000 give rows 3 to 479.
    const int32_t endRow = std::min({ int64_t(firstRow) + rowCount, int64_t(planes.height), int64_t(m_planeHeight) });
    firstRow = std::max(firstRow, 0);
    if (!planes.y || !planes.u || !planes.v || columns <= 0 || endRow <= firstRow)
        return;
    // The matrix follows from the frame's coefficient and range together: 1.8556 in full range and
    // about 2.1124 (1.8556 x 255 / 224) in limited range both choose BT709.
    const YuvConversionTable table(chooseYuvMatrix(frame.colorCoefficient, frame.limitedRange), frame.limitedRange);
    // Five tables of 256 entries, one per texture row, in the order the shader numbers them. The
    // blue part for U = 200 is entry 256 + 200, which the shader fetches at (200, 1).
    std::vector<int32_t> entries(256 * 5);
    for (int32_t value = 0; value < 256; ++value) {
        const uint8_t byte = uint8_t(value);
        entries[size_t(value)] = table.luma(byte);
        entries[256 + size_t(value)] = table.blueFromU(byte);
        entries[512 + size_t(value)] = table.greenFromU(byte);
        entries[768 + size_t(value)] = table.greenFromV(byte);
        entries[1024 + size_t(value)] = table.redFromV(byte);
    }
    std::lock_guard<std::mutex> hold(m_glLock);
    if (!enterGL())
        return;
    // The tables change only with the matrix or range, so most videos upload them once; the
    // comparison costs less than a texture upload.
    if (entries != m_lastTables) {
        glBindTexture(GL_TEXTURE_2D, m_tables);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32I, 256, 5, 0, GL_RED_INTEGER, GL_INT, entries.data());
        m_lastTables = std::move(entries);
    }
    // Odd sizes round up so that the last column and row have chroma: a width of 5 gives 3
    // samples, and pixel 4 reads sample 4 / 2 = 2.
    const int32_t chromaWidth = (planes.width + 1) / 2, chromaHeight = (planes.height + 1) / 2;
    uploadPlane(m_planes[0], planes.y, planes.width, planes.height, planes.lumaStride);
    uploadPlane(m_planes[1], planes.u, chromaWidth, chromaHeight, planes.chromaStride);
    uploadPlane(m_planes[2], planes.v, chromaWidth, chromaHeight, planes.chromaStride);
    for (uint32_t unit = 0; unit < 3; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, m_planes[unit]);
    }
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, m_tables);
    // Unit 0 is made active again because the other uploads bind their texture to whichever unit
    // is active. Left at unit 3, copyRows would put its staging texture where the shader does not
    // look for it.
    glActiveTexture(GL_TEXTURE0);
    drawRows(firstRow, endRow, columns, false);
    if (glGetError() == GL_NO_ERROR)
        m_rowsWritten += uint64_t(endRow - firstRow);
    leaveGL();
}

// Unlike convertRows this does not clip: the planes must have exactly the plane's size. False
// means that no picture was converted.
bool GLES2VideoPlane::writePlanes(const uint32_t* table, const glimt::render::VideoFramePlanes& planes)
{
    if (!table || !currentFrame() || planes.width != m_planeWidth || planes.height != m_planeHeight)
        return false;
    std::lock_guard<std::mutex> hold(m_glLock);
    if (!enterGL())
        return false;
    // The uploader is made on first use, and a failure is remembered so that later frames do not
    // repeat the attempt.
    if (!m_uploader && !m_uploaderRefused) {
        std::string reason;
        m_uploader = glimt::render::VideoFrameUploader::create(*m_gl, reason);
        m_uploaderRefused = !m_uploader;
    }
    // The texture's texels are the words' bytes B, G, R, A, as copied rows put them.
    const bool converted = m_uploader && m_uploader->upload(table, planes, m_texture, true);
    if (converted) {
        m_rowsWritten += uint64_t(m_planeHeight);
        ++m_picturesConverted;
    }
    leaveGL();
    return converted;
}

// Needs the context current and the source textures bound. The quad covers the whole plane, and
// the rows uniform limits what is written: rows 10 to 20 with 64 columns leave every other pixel
// as it was.
void GLES2VideoPlane::drawRows(int32_t firstRow, int32_t endRow, int32_t columns, bool fromStaging)
{
    glUseProgram(m_program);
    glUniform4i(m_rowsLocation, firstRow, endRow, columns, fromStaging ? 1 : 0);
    // The state is set on each draw because the uploader works in this same context and build's
    // bindings cannot be relied on to last.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_planeWidth, m_planeHeight);
    glDisable(GL_BLEND);
    // The staging rows carry no alpha, and the shader writes 0 for it; the mask keeps that 0 out
    // of the plane.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, fromStaging ? GL_FALSE : GL_TRUE);
    glBindBuffer(GL_ARRAY_BUFFER, m_quad);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The rows are packed at the plane's width, and the pointer is to row 0 of the picture, not to
// firstRow.
void GLES2VideoPlane::copyRows(const uint8_t* rows, bool packed, int32_t firstRow, int32_t rowCount)
{
    std::lock_guard<std::mutex> hold(m_glLock);
    if (!enterGL())
        return;
    // Rows of 3-byte pixels need not end on a multiple of four: 5 pixels take 15 bytes, and GL's
    // default alignment would step 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!packed) {
        glBindTexture(GL_TEXTURE_2D, m_texture);
        // The bytes go in unchanged, so a word 0xFF102030 stored as 30 20 10 FF puts its blue, 30,
        // in the texture's red channel.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, m_planeWidth, rowCount, GL_RGBA, GL_UNSIGNED_BYTE,
            rows + size_t(firstRow) * size_t(m_planeWidth) * 4);
    } else {
        // Three bytes a pixel go into the first three of each word; the fourth keeps what the
        // plane held, so the rows are drawn from a staging texture with alpha writes masked.
        glBindTexture(GL_TEXTURE_2D, m_planes[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, m_planeWidth, m_planeHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, rows);
        drawRows(firstRow, firstRow + rowCount, m_planeWidth, true);
    }
    if (glGetError() == GL_NO_ERROR)
        m_rowsWritten += uint64_t(rowCount);
    leaveGL();
}

bool GLES2VideoPlane::readPixels(std::vector<uint32_t>& words)
{
    std::lock_guard<std::mutex> hold(m_glLock);
    if (!enterGL())
        return false;
    words.assign(size_t(m_planeWidth) * size_t(m_planeHeight), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reading as RGBA returns the bytes in the order they were stored, so the swapped channels
    // come back as the original words.
    glReadPixels(0, 0, m_planeWidth, m_planeHeight, GL_RGBA, GL_UNSIGNED_BYTE, words.data());
    const bool read = glGetError() == GL_NO_ERROR;
    // glReadPixels into memory returns with the data complete and the texture is unchanged, so
    // leaveGL's glFinish is not needed.
    m_gl->releaseCurrent();
    return read;
}

} // namespace player
