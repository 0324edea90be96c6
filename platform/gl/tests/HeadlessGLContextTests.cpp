#include "platform/gl/PlatformGLContext.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <functional>

using namespace glimt::platform;

TEST(HeadlessGLContext, MakesAContextWithoutAWindow)
{
    std::string reason;
    std::unique_ptr<PlatformGLContext> context = createHeadlessGLContext(reason);
    if (!context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    ASSERT_TRUE(context->makeCurrent());
    EXPECT_TRUE(context->isValid());
    EXPECT_GE(context->glesMajorVersion(), 2);
    EXPECT_FALSE(context->renderer().empty());
    EXPECT_FALSE(context->hasExtension(""));
    EXPECT_FALSE(context->hasExtension("GL_OES_no_such_extension"));
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    EXPECT_NE(framebuffer, 0u);
    glDeleteFramebuffers(1, &framebuffer);
    std::string name;
    EXPECT_FALSE(context->deviceName(name));
    context->releaseCurrent();
}

// A lost context is never current again and says so; a new context takes its place.
TEST(HeadlessGLContext, ALostContextIsNotMadeCurrentAgain)
{
    std::string reason;
    std::unique_ptr<PlatformGLContext> context = createHeadlessGLContext(reason);
    if (!context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    ASSERT_TRUE(context->makeCurrent());
    EXPECT_FALSE(context->isContextLost());
    context->markLost();
    EXPECT_TRUE(context->isContextLost());
    EXPECT_FALSE(context->makeCurrent());
    std::unique_ptr<PlatformGLContext> next = createHeadlessGLContext(reason);
    ASSERT_TRUE(next) << reason;
    EXPECT_TRUE(next->makeCurrent());
    EXPECT_FALSE(next->isContextLost());
}

// A context remembers that it made itself current (asking EGL costs a system call per draw);
// whatever else made another context current, or none, it is truly current again afterwards.
TEST(HeadlessGLContext, IsCurrentAgainAfterAnythingElseWas)
{
    std::string reason;
    std::unique_ptr<PlatformGLContext> context = createHeadlessGLContext(reason);
    if (!context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    std::unique_ptr<PlatformGLContext> other = createHeadlessGLContext(reason);
    ASSERT_TRUE(other) << reason;
    EGLDisplay display = eglGetCurrentDisplay();
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        { "nothing", [] {} },
        { "released", [&] { context->releaseCurrent(); } },
        { "another context made current", [&] { ASSERT_TRUE(other->makeCurrent()); } },
        { "another context released", [&] {
             ASSERT_TRUE(other->makeCurrent());
             other->releaseCurrent();
         } },
        // The window's SDL context is made current behind the platform's back, and says so.
        { "another API's context made current", [&] {
             ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, other->nativeHandle()));
             forgetCurrentGLContext();
         } },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(context->makeCurrent()) << c.what;
        display = eglGetCurrentDisplay();
        c.meanwhile();
        ASSERT_TRUE(context->makeCurrent()) << c.what;
        EXPECT_EQ(eglGetCurrentContext(), context->nativeHandle()) << c.what;
    }
    // A context made after the current one went away is made current, not taken for it.
    other.reset();
    ASSERT_TRUE(context->makeCurrent());
    context.reset();
    std::unique_ptr<PlatformGLContext> next = createHeadlessGLContext(reason);
    ASSERT_TRUE(next) << reason;
    ASSERT_TRUE(next->makeCurrent());
    EXPECT_EQ(eglGetCurrentContext(), next->nativeHandle());
    next->releaseCurrent();
}
