// The record of GL state on llvmpipe: a call that changes nothing is skipped; state another user
// of the context changed is set again once the record's user claims the context back; a deleted
// object's name given to a new one is bound again.
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/GLStateRecord.h"
#include "render/gpu/SharedGLSLProgram.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace glimt::render;
using glimt::platform::SharedGLState;

namespace {

GLint glStateRecordQuery(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// A headless context made current, or null with the reason.
std::unique_ptr<glimt::platform::PlatformGLContext> currentRecordContext(std::string& reason)
{
    auto gl = glimt::platform::createHeadlessGLContext(reason, 3);
    if (gl && !gl->makeCurrent()) {
        reason = "the context cannot be made current";
        return nullptr;
    }
    return gl;
}

const char* const kRecordVertexSource = R"(#version 300 es
in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
const char* const kRecordFragmentSource = R"(#version 300 es
precision mediump float;
out vec4 fragment;
void main() { fragment = vec4(1.0); }
)";

} // namespace

TEST(GLStateRecord, CallsThatChangeNothingAreSkipped)
{
    std::string reason;
    auto gl = currentRecordContext(reason);
    if (!gl)
        GTEST_SKIP() << "no GL: " << reason;
    GLStateRecord record;
    record.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    record.stencilFunc(GL_NOTEQUAL, 0, 0xFF);
    record.setEnabled(GLStateRecord::Capability::Blend, true);
    EXPECT_EQ(record.issuedCalls(), 3u);
    record.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    record.stencilFunc(GL_NOTEQUAL, 0, 0xFF);
    record.setEnabled(GLStateRecord::Capability::Blend, true);
    EXPECT_EQ(record.issuedCalls(), 3u);
    EXPECT_EQ(record.skippedCalls(), 3u);
    // A different value, and the cleared record, reach GL.
    record.stencilFunc(GL_NOTEQUAL, 0, 0x01);
    record.clear();
    record.setEnabled(GLStateRecord::Capability::Blend, true);
    EXPECT_EQ(record.issuedCalls(), 5u);
    EXPECT_EQ(glStateRecordQuery(GL_STENCIL_VALUE_MASK), 0x01);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

// Each row sets a state through the record, lets another user of the context change it behind
// the record's back, then claims the context and sets the same state again: GL must hold it.
TEST(GLStateRecord, StateAnotherUserChangedIsSetAgainAfterTheClaim)
{
    std::string reason;
    auto gl = currentRecordContext(reason);
    if (!gl)
        GTEST_SKIP() << "no GL: " << reason;
    std::string log;
    GLuint program = linkGLSLProgram(kRecordVertexSource, kRecordFragmentSource, { { 0, "position" } }, log);
    ASSERT_NE(program, 0u) << log;
    GLuint others[2];
    glGenTextures(2, others);
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    GLuint framebuffers[2];
    glGenFramebuffers(2, framebuffers);

    struct Case {
        const char* state;
        std::function<void(GLStateRecord&)> set;
        std::function<void()> changeBehind;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        { "program", [&](GLStateRecord& r) { r.useProgram(program); }, [] { glUseProgram(0); },
            [&] { return glStateRecordQuery(GL_CURRENT_PROGRAM) == GLint(program); } },
        { "texture", [&](GLStateRecord& r) { r.bindTexture(1, others[0]); },
            [&] {
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, others[1]);
                glActiveTexture(GL_TEXTURE0);
            },
            [&] {
                return glStateRecordQuery(GL_ACTIVE_TEXTURE) == GL_TEXTURE1
                    && glStateRecordQuery(GL_TEXTURE_BINDING_2D) == GLint(others[0]);
            } },
        { "array buffer", [&](GLStateRecord& r) { r.bindArrayBuffer(buffers[0]); },
            [&] { glBindBuffer(GL_ARRAY_BUFFER, buffers[1]); },
            [&] { return glStateRecordQuery(GL_ARRAY_BUFFER_BINDING) == GLint(buffers[0]); } },
        { "framebuffer", [&](GLStateRecord& r) { r.bindFramebuffer(framebuffers[0]); },
            [&] { glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]); },
            [&] { return glStateRecordQuery(GL_FRAMEBUFFER_BINDING) == GLint(framebuffers[0]); } },
        { "blending", [](GLStateRecord& r) { r.blendFunc(GL_ZERO, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA); },
            [] { glBlendFunc(GL_ONE, GL_ONE); },
            [] { return glStateRecordQuery(GL_BLEND_DST_RGB) == GL_SRC_ALPHA; } },
        { "viewport", [](GLStateRecord& r) { r.viewport(0, 0, 7, 5); }, [] { glViewport(0, 0, 3, 3); },
            [] {
                GLint box[4];
                glGetIntegerv(GL_VIEWPORT, box);
                return box[2] == 7 && box[3] == 5;
            } },
        { "stencil mask", [](GLStateRecord& r) { r.stencilMask(0x3F); }, [] { glStencilMask(0xFF); },
            [] { return glStateRecordQuery(GL_STENCIL_WRITEMASK) == 0x3F; } },
        { "scissor test", [](GLStateRecord& r) { r.setEnabled(GLStateRecord::Capability::ScissorTest, true); },
            [] { glDisable(GL_SCISSOR_TEST); }, [] { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; } },
    };
    SharedGLState& shared = gl->sharedGLState();
    int user = 0, other = 0;
    for (const Case& c : cases) {
        GLStateRecord record;
        shared.claim(SharedGLState::DisplayListDrawing, &user);
        c.set(record);
        ASSERT_TRUE(c.holds()) << c.state;
        // Claimed again by the same user: nothing changed, the record holds.
        EXPECT_FALSE(shared.claim(SharedGLState::DisplayListDrawing, &user)) << c.state;
        EXPECT_TRUE(shared.claim(SharedGLState::StagePresenter, &other)) << c.state;
        c.changeBehind();
        if (shared.claim(SharedGLState::DisplayListDrawing, &user))
            record.clear();
        c.set(record);
        EXPECT_TRUE(c.holds()) << c.state;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteBuffers(2, buffers);
    glDeleteTextures(2, others);
    glDeleteProgram(program);
}

// GL unbinds a deleted object and may give its name to the next one made: a record told of the
// deletion binds the new object.
TEST(GLStateRecord, ADeletedObjectsNameIsBoundAgain)
{
    std::string reason;
    auto gl = currentRecordContext(reason);
    if (!gl)
        GTEST_SKIP() << "no GL: " << reason;
    GLStateRecord record;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    record.bindArrayBuffer(buffer);
    glDeleteBuffers(1, &buffer);
    record.forgetBuffer(buffer);
    GLuint again = 0;
    glGenBuffers(1, &again);
    record.bindArrayBuffer(again);
    EXPECT_EQ(glStateRecordQuery(GL_ARRAY_BUFFER_BINDING), GLint(again));

    GLuint texture = 0;
    glGenTextures(1, &texture);
    record.bindTexture(0, texture);
    glDeleteTextures(1, &texture);
    record.forgetTexture(texture);
    GLuint next = 0;
    glGenTextures(1, &next);
    record.bindTexture(0, next);
    EXPECT_EQ(glStateRecordQuery(GL_TEXTURE_BINDING_2D), GLint(next));
    glDeleteBuffers(1, &again);
    glDeleteTextures(1, &next);
}
