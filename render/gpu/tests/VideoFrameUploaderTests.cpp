// Video pictures converted on the GPU against the decoders' own converter on the processor: every
// colour matrix, both ranges, odd sizes, strides wider than the rows, word for word.
#include "codecs/video/ColorTable.h"
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/VideoFrameUploader.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace glimt::render;

namespace {

// The texture's texels as the words the bytes B, G, R, A make (0xAARRGGBB), rows from 0.
std::vector<uint32_t> readVideoTexture(uint32_t texture, int32_t width, int32_t height)
{
    std::vector<uint32_t> words(size_t(width) * size_t(height));
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, words.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return words;
}

// A headless GL ES 3 context, current, and an uploader on it.
struct UploaderOnItsContext {
    std::unique_ptr<glimt::platform::PlatformGLContext> gl;
    std::unique_ptr<VideoFrameUploader> uploader;
    std::string reason;

    bool make()
    {
        gl = glimt::platform::createHeadlessGLContext(reason, 3);
        if (!gl || gl->glesMajorVersion() < 3 || !gl->makeCurrent())
            return false;
        uploader = VideoFrameUploader::create(*gl, reason);
        return uploader != nullptr;
    }
};

} // namespace

TEST(VideoFrameUploader, PicturesConvertAsTheProcessorConvertsThem)
{
    UploaderOnItsContext made;
    if (!made.make())
        GTEST_SKIP() << "no GL ES 3: " << made.reason;
    VideoFrameUploader* uploader = made.uploader.get();

    struct Case {
        int32_t matrix;
        bool fullRange;
        int32_t width;
        int32_t height;
        bool bgra;
    };
    const Case cases[] = {
        { glimt::video::ColorMatrixBT601, false, 37, 23, true },
        { glimt::video::ColorMatrixBT601, true, 16, 16, true },
        { glimt::video::ColorMatrixBT709, false, 33, 18, false },
        { glimt::video::ColorMatrixBT709, true, 8, 5, true },
        { glimt::video::ColorMatrixSMPTE240M, false, 21, 31, true },
        { glimt::video::ColorMatrixFCC, true, 40, 9, false },
    };
    std::mt19937 random(91);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "matrix " << c.matrix << (c.fullRange ? " full" : " video") << " range, "
                                        << c.width << " x " << c.height);
        std::unique_ptr<glimt::video::ColorTable> table = glimt::video::ColorTable::create(c.matrix, c.fullRange);
        ASSERT_TRUE(table);
        std::vector<uint32_t> entries(VideoFrameUploader::kTableEntries);
        for (uint32_t i = 0; i < VideoFrameUploader::kTableEntries; ++i)
            entries[i] = table->entry(int32_t(i));
        // Strides wider than the rows; samples over the whole range, the extremes included.
        int32_t chromaWidth = (c.width + 1) / 2, chromaHeight = (c.height + 1) / 2;
        int32_t lumaStride = c.width + 5, chromaStride = chromaWidth + 3;
        std::vector<uint8_t> y(size_t(lumaStride) * size_t(c.height)), u(size_t(chromaStride) * size_t(chromaHeight)),
            v(u.size());
        for (auto* plane : { &y, &u, &v }) {
            for (uint8_t& sample : *plane)
                sample = uint8_t(random());
            (*plane)[0] = 0;
            (*plane)[1] = 255;
        }
        glimt::video::YuvPicture picture { c.width, c.height, y.data(), u.data(), v.data(), nullptr, lumaStride,
            chromaStride, 0 };
        std::vector<uint32_t> expected(size_t(c.width) * size_t(c.height));
        glimt::video::PixelTarget target { glimt::video::PixelTarget::formatArgb32, uint32_t(c.width),
            uint32_t(c.height), 0, c.width * 4, reinterpret_cast<uint8_t*>(expected.data()) };
        glimt::video::convertYuv420ToArgb(*table, picture, target);

        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.width, c.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        VideoFramePlanes planes { c.width, c.height, y.data(), u.data(), v.data(), lumaStride, chromaStride };
        ASSERT_TRUE(uploader->upload(entries.data(), planes, texture, c.bgra));
        std::vector<uint32_t> converted = readVideoTexture(texture, c.width, c.height);
        glDeleteTextures(1, &texture);
        int differing = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            uint32_t word = expected[i];
            // Without bgra the bytes are R, G, B, A: the word with red and blue swapped.
            if (!c.bgra)
                word = (word & 0xFF00FF00u) | (word >> 16 & 0xFF) | (word & 0xFF) << 16;
            differing += converted[i] != word;
        }
        EXPECT_EQ(differing, 0);
    }
    EXPECT_EQ(uploader->framesUploaded(), std::size(cases));
    // Each case's table differs from the one before: each was sent once.
    EXPECT_EQ(uploader->tablesUploaded(), std::size(cases));
}

// Planes that cannot be read as asked (a stride shorter than a row, a missing plane) are
// refused before GL sees them.
TEST(VideoFrameUploader, PlanesThatDoNotFitAreRefused)
{
    UploaderOnItsContext made;
    if (!made.make())
        GTEST_SKIP() << "no GL ES 3: " << made.reason;
    VideoFrameUploader* uploader = made.uploader.get();
    std::vector<uint32_t> table(VideoFrameUploader::kTableEntries, 0);
    std::vector<uint8_t> bytes(64, 128);
    const VideoFramePlanes refused[] = {
        { 8, 4, bytes.data(), bytes.data(), bytes.data(), 7, 4 },
        { 8, 4, bytes.data(), bytes.data(), bytes.data(), 8, 3 },
        { 8, 4, bytes.data(), nullptr, bytes.data(), 8, 4 },
        { 0, 4, bytes.data(), bytes.data(), bytes.data(), 8, 4 },
    };
    GLuint texture = 0;
    glGenTextures(1, &texture);
    for (const VideoFramePlanes& planes : refused)
        EXPECT_FALSE(uploader->upload(table.data(), planes, texture, true));
    glDeleteTextures(1, &texture);
    EXPECT_EQ(uploader->framesUploaded(), 0u);
}
