/*
 * Converts 4:2:0 pictures to RGB by drawing a quad into the caller's texture, with a fragment
 * shader that sums three table entries for each pixel. The program, textures, framebuffer and
 * corner buffer are made once and reused by each upload. An upload binds the table and the three
 * planes to the texture units the program's samplers were given at build time, attaches the
 * destination to the framebuffer, draws, and detaches it. The last table sent is kept in memory,
 * so pictures sharing a table send only their planes.
 */
#include "render/gpu/VideoFrameUploader.h"

#include "render/gpu/SharedGLSLProgram.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace glimt::render {

namespace {

// Positions are already clip coordinates and nothing is flipped, so gl_FragCoord counts the
// destination's texels from row 0 and serves directly as the luma texel to fetch.
const char* const kVideoVertexSource = R"(#version 300 es
in vec2 position;
void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// One output pixel: the luma entry plus the chroma entries of its 2 x 2 block plus the guard
// cancel, each lane then saturated from blue to red (a negative lane borrowed from the one above
// and pays it back), as the processor's converter does.
const char* const kVideoFragmentSource = R"(#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform highp usampler2D table;
uniform highp sampler2D luma;
uniform highp sampler2D chromaU;
uniform highp sampler2D chromaV;
uniform bool bgra;
out vec4 fragment;

uint entryOf(int index)
{
    return texelFetch(table, ivec2(index, 0), 0).r;
}

int sampleOf(highp sampler2D plane, ivec2 at)
{
    return int(floor(texelFetch(plane, at, 0).r * 255.0 + 0.5));
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    int y = sampleOf(luma, at);
    int u = sampleOf(chromaU, at / 2);
    int v = sampleOf(chromaV, at / 2);
    uint sum = entryOf(y) + entryOf(256 + v) + entryOf(512 + u) + 0x7FDFF800u;
    for (int shift = 2; shift <= 22; shift += 10) {
        uint guard = 1u << uint(shift + 8);
        uint sign = guard << 1u;
        uint laneBits = 0x3FFu << uint(shift);
        if ((sum & guard) == 0u)
            continue;
        if ((sum & sign) != 0u)
            sum = (sum + guard) & ~laneBits;
        else
            sum = (sum & ~laneBits) | (0xFFu << uint(shift));
    }
    vec3 rgb = vec3(float((sum >> 22u) & 0xFFu), float((sum >> 12u) & 0xFFu), float((sum >> 2u) & 0xFFu)) / 255.0;
    fragment = bgra ? vec4(rgb.b, rgb.g, rgb.r, 1.0) : vec4(rgb, 1.0);
}
)";

} // namespace

// On failure the half-built uploader is destroyed on return, and its destructor frees whatever
// build had made; names still 0 are ignored by GL's delete calls.
std::unique_ptr<VideoFrameUploader> VideoFrameUploader::create(platform::PlatformGLContext& gl, std::string& reason)
{
    // The integer table texture, texelFetch and GL_UNPACK_ROW_LENGTH all come with GL ES 3.
    if (!gl.isValid() || gl.glesMajorVersion() < 3) {
        reason = "converting video pictures in GL needs a GL ES 3 context";
        return nullptr;
    }
    std::unique_ptr<VideoFrameUploader> uploader(new VideoFrameUploader(gl));
    if (!gl.makeCurrent()) {
        reason = "the GL context cannot be made current";
        return nullptr;
    }
    if (!uploader->build(reason))
        return nullptr;
    return uploader;
}

VideoFrameUploader::VideoFrameUploader(platform::PlatformGLContext& gl)
    : m_gl(gl)
{
}

VideoFrameUploader::~VideoFrameUploader()
{
    // Names belong to their context: deleting them with another one current could free that
    // context's objects. The context is held by reference, so it must outlive the uploader.
    if (!m_gl.makeCurrent())
        return;
    glDeleteTextures(3, m_planes);
    glDeleteTextures(1, &m_table);
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteBuffers(1, &m_quad);
    if (m_program)
        glDeleteProgram(m_program);
}

bool VideoFrameUploader::build(std::string& reason)
{
    std::string log;
    // Fixing "position" at index 0 lets upload set up the attribute without looking it up.
    m_program = linkGLSLProgram(kVideoVertexSource, kVideoFragmentSource, { { 0, "position" } }, log);
    if (!m_program) {
        reason = "the video conversion program does not build: " + log;
        return false;
    }
    glUseProgram(m_program);
    // Sampler units are stored in the program, so setting them once is enough, but they must match
    // the units upload activates: 0 table, 1 luma, 2 U, 3 V.
    glUniform1i(glGetUniformLocation(m_program, "table"), 0);
    glUniform1i(glGetUniformLocation(m_program, "luma"), 1);
    glUniform1i(glGetUniformLocation(m_program, "chromaU"), 2);
    glUniform1i(glGetUniformLocation(m_program, "chromaV"), 3);
    m_bgraLocation = glGetUniformLocation(m_program, "bgra");
    glUseProgram(0);
    glGenTextures(3, m_planes);
    glGenTextures(1, &m_table);
    glBindTexture(GL_TEXTURE_2D, m_table);
    // An integer texture is incomplete under GL's default linear filters, and fetches from it
    // would then be undefined.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Only storage is allocated here; the words arrive with the first upload.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, kTableEntries, 1, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    glGenFramebuffers(1, &m_framebuffer);
    glGenBuffers(1, &m_quad);
    const GLfloat corners[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    glBindBuffer(GL_ARRAY_BUFFER, m_quad);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        reason = "the GL ES context refuses the video conversion's textures";
        return false;
    }
    return true;
}

// Binds to whichever unit is active and leaves the plane bound there for the draw, so the caller
// selects the unit first.
void VideoFrameUploader::uploadPlane(uint32_t texture, const uint8_t* bytes, int32_t width, int32_t height, int32_t stride)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row length counts pixels, which here are single bytes, so the byte stride fits as it is.
    // With a stride of 6, the default alignment of 4 would step 8 bytes per row and skew the
    // picture.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, bytes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

bool VideoFrameUploader::upload(const uint32_t* table, const VideoFramePlanes& planes, uint32_t texture, bool bgra)
{
    if (!table || !planes.y || !planes.u || !planes.v || planes.width <= 0 || planes.height <= 0 || !texture)
        return false;
    // Rounded up so an odd edge has its chroma: a 5 x 3 picture has 3 x 2 chroma samples, and
    // column 4 reads sample 4 / 2 = 2, the last.
    int32_t chromaWidth = (planes.width + 1) / 2, chromaHeight = (planes.height + 1) / 2;
    if (planes.lumaStride < planes.width || planes.chromaStride < chromaWidth || !m_gl.makeCurrent())
        return false;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_table);
    // The flag forces the first send, since the zeroed copy would otherwise match a table of
    // zeros. The comparison reads all 768 words of the caller's table.
    if (!m_tableKnown || std::memcmp(m_lastTable, table, sizeof m_lastTable) != 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // The order of the words must agree with the shader's offsets: luma at 0, V at 256, U at
        // 512.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTableEntries, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, table);
        std::memcpy(m_lastTable, table, sizeof m_lastTable);
        m_tableKnown = true;
        ++m_tables;
    }
    glActiveTexture(GL_TEXTURE1);
    uploadPlane(m_planes[0], planes.y, planes.width, planes.height, planes.lumaStride);
    glActiveTexture(GL_TEXTURE2);
    uploadPlane(m_planes[1], planes.u, chromaWidth, chromaHeight, planes.chromaStride);
    glActiveTexture(GL_TEXTURE3);
    uploadPlane(m_planes[2], planes.v, chromaWidth, chromaHeight, planes.chromaStride);
    glActiveTexture(GL_TEXTURE0);

    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // The picture's rows top first land in the texture's rows from 0, as an upload puts them.
        glViewport(0, 0, planes.width, planes.height);
        // Each of these could drop or alter fragments if left on by earlier drawing. They are not
        // restored, so other code drawing in this context must set its own.
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(m_program);
        glUniform1i(m_bgraLocation, bgra);
        glBindBuffer(GL_ARRAY_BUFFER, m_quad);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        // In each 10-bit lane of the sum, bit 8 marks a value out of range and bit 9 a negative
        // one. A lane of 300 (0x12C) has only bit 8 set and becomes 255; a lane of -5 (0x3FB) has
        // both, so adding 0x100 carries one into the lane above, repaying its borrow, and the lane
        // is cleared to 0.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
    }
    // Detached even when the draw was skipped, because an attachment would keep the texture's
    // storage alive after the caller deletes it.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || glGetError() != GL_NO_ERROR)
        return false;
    ++m_frames;
    return true;
}

} // namespace glimt::render
