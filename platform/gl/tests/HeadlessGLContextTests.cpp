#include "platform/gl/PlatformGLContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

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
