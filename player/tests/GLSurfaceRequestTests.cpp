// Canvas requests of the bitmap code on a GL display: the flags choose a texture canvas, a
// memory canvas or none; a bitmap's GPU copy lives in a texture canvas and is made again only
// when its pixels changed or the copy's pixels are no longer current.
#include "bitmap/Canvas.h"
#include "bitmap/GPUCompositing.h"
#include "movie/display/BitmapPixelData.h"
#include "player/view/GLDisplayContext.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

std::unique_ptr<GLDisplayContext> glDisplay(std::string& reason)
{
    return GLDisplayContext::createHeadless(64, 48, reason);
}

// The canvas's words read through its GPU side, rows top first.
std::vector<uint32_t> surfaceWords(glimt::bitmap::Canvas& canvas)
{
    std::vector<uint32_t> words(size_t(canvas.width()) * size_t(canvas.height()));
    glimt::bitmap::IGPUCompositing* gpu = canvas.getGPUCompositing();
    if (!gpu
        || !gpu->readRect(reinterpret_cast<uint8_t*>(words.data()), canvas.width() * 4, 0, 0, canvas.width(),
            canvas.height()))
        words.clear();
    return words;
}

} // namespace

// Without the CPU-surface and video-plane flags a request gets a texture canvas (GPU-backed,
// its own compositing side, refresh pending until filled, every pixel clear), up to GL's
// largest texture; with the CPU-surface flag, or of the 16-bit format, a memory canvas; a
// video plane's request, an empty size or a size past the largest texture gets none.
TEST(GLSurfaceRequest, FlagsChooseTheCanvas)
{
    std::string reason;
    std::unique_ptr<GLDisplayContext> display = glDisplay(reason);
    if (!display)
        GTEST_SKIP() << "no GL ES display: " << reason;
    ASSERT_TRUE(display->sharedGLContext()->makeCurrent());
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 64);
    enum class Kind { Texture, Memory, None };
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t width;
        int32_t height;
        uint32_t format;
        Kind kind;
    };
    const Case cases[] = {
        { "no flags", 0, 40, 30, glimt::bitmap::kCanvasFormatPremultiplied32, Kind::Texture },
        { "GPU surface, opaque", glimt::bitmap::kCanvasFlagGPUSurface, 7, 3, glimt::bitmap::kCanvasFormatOpaque32,
            Kind::Texture },
        { "largest texture", 0, largest, 1, glimt::bitmap::kCanvasFormatPremultiplied32, Kind::Texture },
        { "CPU surface", glimt::bitmap::kCanvasFlagCpuSurface, 40, 30, glimt::bitmap::kCanvasFormatPremultiplied32,
            Kind::Memory },
        { "CPU and GPU surface", glimt::bitmap::kCanvasFlagCpuSurface | glimt::bitmap::kCanvasFlagGPUSurface, 8, 8,
            glimt::bitmap::kCanvasFormatOpaque32, Kind::Memory },
        { "16-bit pixels", 0, 8, 8, glimt::bitmap::kCanvasFormat555, Kind::Memory },
        { "video plane", GLDisplayContext::kVideoPlaneSurface, 40, 30, glimt::bitmap::kCanvasFormatPremultiplied32,
            Kind::None },
        { "past the largest texture", 0, largest + 1, 1, glimt::bitmap::kCanvasFormatPremultiplied32, Kind::None },
        { "no width", 0, 0, 30, glimt::bitmap::kCanvasFormatPremultiplied32, Kind::None },
        { "unknown format", 0, 8, 8, 3, Kind::None },
    };
    for (const Case& c : cases) {
        std::unique_ptr<glimt::bitmap::Canvas> canvas = display->createSurface(c.flags, c.width, c.height, c.format);
        if (c.kind == Kind::None) {
            EXPECT_EQ(canvas, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(canvas, nullptr) << c.name;
        EXPECT_EQ(canvas->width(), c.width) << c.name;
        EXPECT_EQ(canvas->height(), c.height) << c.name;
        EXPECT_EQ(canvas->format(), c.format) << c.name;
        glimt::bitmap::IGPUCompositing* gpu = canvas->getGPUCompositing();
        if (c.kind == Kind::Memory) {
            EXPECT_FALSE(canvas->isGPUBacked()) << c.name;
            EXPECT_EQ(gpu, nullptr) << c.name;
            EXPECT_TRUE(canvas->flags() & glimt::bitmap::kCanvasFlagCpuSurface) << c.name;
            continue;
        }
        EXPECT_TRUE(canvas->isGPUBacked()) << c.name;
        ASSERT_NE(gpu, nullptr) << c.name;
        EXPECT_TRUE(gpu->isTextureCanvas()) << c.name;
        EXPECT_TRUE(gpu->refreshPending()) << c.name;
        EXPECT_FALSE(gpu->isCompositingMode(1)) << c.name;
        if (c.width * c.height <= 4096)
            EXPECT_EQ(surfaceWords(*canvas), std::vector<uint32_t>(size_t(c.width) * size_t(c.height), 0u)) << c.name;
    }
}

// A bitmap's GPU copy: a texture canvas holding the bitmap's words, kept while nothing changed;
// made again after a pixel changes and after the copy's pixels stop being current; a request
// that gives no GPU canvas gives no copy and is not asked again until the pixels change.
TEST(GLSurfaceRequest, ABitmapsGPUCopyFollowsItsPixels)
{
    std::string reason;
    std::unique_ptr<GLDisplayContext> display = glDisplay(reason);
    if (!display)
        GTEST_SKIP() << "no GL ES display: " << reason;
    int requests = 0;
    uint32_t requestedFlags = 0;
    movie::BitmapPixelData::SurfaceRequest request
        = [&](int32_t width, int32_t height, uint32_t format, uint32_t flags) {
              ++requests;
              requestedFlags = flags;
              return display->createSurface(flags, width, height, format);
          };
    movie::BitmapPixelData bitmap;
    ASSERT_TRUE(bitmap.create(9, 5, true, 0x80FF0000u));
    bitmap.setPixel32(2, 1, 0xFF102030u);

    auto storedWords = [&] {
        std::vector<uint32_t> words;
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 9; ++x)
                words.push_back(*bitmap.pixelAt(x, y));
        }
        return words;
    };
    glimt::bitmap::Canvas* copy = bitmap.getGPUCopy(request);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(requestedFlags, glimt::bitmap::kCanvasFlagGPUSurface);
    EXPECT_TRUE(copy->isGPUBacked());
    EXPECT_FALSE(copy->getGPUCompositing()->refreshPending());
    EXPECT_EQ(surfaceWords(*copy), storedWords());
    EXPECT_EQ(bitmap.getGPUCopy(request), copy);
    EXPECT_EQ(requests, 1) << "a current copy was made again";

    bitmap.setPixel32(8, 4, 0xFF0000FFu);
    copy = bitmap.getGPUCopy(request);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(surfaceWords(*copy), storedWords());

    copy->getGPUCompositing()->invalidate();
    copy = bitmap.getGPUCopy(request);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(requests, 3) << "a copy whose pixels are not current was kept";
    EXPECT_EQ(surfaceWords(*copy), storedWords());
    EXPECT_EQ(bitmap.gpuCopiesMade(), 3u);

    movie::BitmapPixelData::SurfaceRequest memoryOnly = [&](int32_t width, int32_t height, uint32_t format, uint32_t) {
        ++requests;
        return std::unique_ptr<glimt::bitmap::Canvas>(
            std::make_unique<glimt::bitmap::MemoryCanvas>(nullptr, width, height, format));
    };
    bitmap.setPixel32(0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.getGPUCopy(memoryOnly), nullptr);
    EXPECT_EQ(bitmap.getGPUCopy(memoryOnly), nullptr);
    EXPECT_EQ(requests, 4) << "a request that gave no GPU canvas was asked again";
    bitmap.setPixel32(0, 0, 0xFF000000u);
    EXPECT_NE(bitmap.getGPUCopy(request), nullptr);
    EXPECT_EQ(requests, 5);

    bitmap.dispose();
    EXPECT_EQ(bitmap.getGPUCopy(request), nullptr);
    EXPECT_EQ(requests, 5);
}

} // namespace player::testing
