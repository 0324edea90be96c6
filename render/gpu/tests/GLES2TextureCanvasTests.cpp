// A canvas's pixels in a GL texture against the same pixels in memory: scrolls move them as the
// processor's scrollPixels does, copies in and out keep every word, clears fill every word.
#include "bitmap/Canvas.h"
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/GLES2TextureCanvas.h"
#include "render/gpu/GLStateRecord.h"
#include "render/software/CanvasBlitter.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace glimt::render;

namespace {

// A 32-bit canvas of noise words (every byte used), width x height.
std::unique_ptr<glimt::bitmap::MemoryCanvas> textureCanvasNoise(int32_t width, int32_t height, uint32_t seed)
{
    auto canvas = std::make_unique<glimt::bitmap::MemoryCanvas>(
        nullptr, width, height, glimt::bitmap::kCanvasFormatPremultiplied32);
    if (canvas->lock(nullptr)) {
        for (int32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(canvas->getBits() + size_t(y) * size_t(canvas->getRowBytes()));
            for (int32_t x = 0; x < width; ++x) {
                seed = seed * 1103515245u + 12345u;
                row[x] = seed ^ (seed >> 13);
            }
        }
        canvas->unlock(0);
    }
    return canvas;
}

std::vector<uint32_t> textureCanvasWords(glimt::bitmap::Canvas& canvas)
{
    std::vector<uint32_t> words;
    if (!canvas.lock(nullptr))
        return words;
    for (int32_t y = 0; y < canvas.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(canvas.getBits() + size_t(y) * size_t(canvas.getRowBytes()));
        words.insert(words.end(), row, row + canvas.width());
    }
    canvas.unlock(0);
    return words;
}

} // namespace

// Scrolls by whole pixels in every direction, over all of the canvas and over part of it, and
// moves that leave nothing in place: the texture holds what scrollPixels makes of the same words
// in memory. Copies in at an offset and reads out keep every word; a clear fills every word.
TEST(GLES2TextureCanvas, ScrollsMoveThePixelsAsTheProcessorMovesThem)
{
    std::string reason;
    auto gl = glimt::platform::createHeadlessGLContext(reason, 3);
    if (!gl || gl->glesMajorVersion() < 3)
        GTEST_SKIP() << "no GL ES 3: " << reason;
    ASSERT_TRUE(gl->makeCurrent());
    const int32_t width = 67, height = 45;
    GLStateRecord state;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    state.bindTexture(0, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLES2TextureCanvas canvas(state, texture, width, height);
    EXPECT_TRUE(canvas.isTextureCanvas());
    EXPECT_EQ(uintptr_t(canvas.texture()), uintptr_t(texture));

    struct Case {
        const char* name;
        int32_t dx;
        int32_t dy;
        int32_t areaWidth;
        int32_t areaHeight;
        // Pixels moved in GL (a move that leaves nothing in place moves nothing, and succeeds).
        bool moves;
    };
    const Case cases[] = {
        { "right", 5, 0, width, height, true },
        { "left", -7, 0, width, height, true },
        { "down", 0, 3, width, height, true },
        { "up", 0, -11, width, height, true },
        { "down and left", -4, 9, width, height, true },
        { "up and right within part", 6, -2, 40, 30, true },
        { "one column left", width - 1, 0, width, height, true },
        { "all the way across", width, 0, width, height, false },
        { "nowhere", 0, 0, width, height, false },
    };
    uint32_t seed = 5;
    for (const Case& c : cases) {
        auto memory = textureCanvasNoise(width, height, seed++);
        canvas.copyFromCanvas(*memory, { 0, width, 0, height }, 0, 0);
        const uint64_t before = canvas.scrolls();
        EXPECT_TRUE(canvas.scroll(c.dx, c.dy, c.areaHeight, c.areaWidth)) << c.name;
        EXPECT_EQ(canvas.scrolls() - before, c.moves ? 1u : 0u) << c.name;
        ASSERT_TRUE(memory->lock(nullptr));
        scrollPixels(memory->getBits(), memory->getRowBytes(), c.areaWidth, c.areaHeight, 4, c.dx, c.dy);
        memory->unlock(0);
        glimt::bitmap::MemoryCanvas read(nullptr, width, height, glimt::bitmap::kCanvasFormatPremultiplied32);
        canvas.readPixels(read);
        EXPECT_TRUE(textureCanvasWords(read) == textureCanvasWords(*memory)) << c.name;
    }
    EXPECT_EQ(canvas.scrolls(), 7u);

    // A part copied in at an offset, partly off the texture: only what lands is written.
    auto base = textureCanvasNoise(width, height, 99);
    auto part = textureCanvasNoise(30, 20, 100);
    canvas.copyFromCanvas(*base, { 0, width, 0, height }, 0, 0);
    canvas.copyFromCanvas(*part, { 4, 30, 2, 20 }, 50, -3);
    std::vector<uint32_t> expected = textureCanvasWords(*base);
    const std::vector<uint32_t> partWords = textureCanvasWords(*part);
    for (int32_t y = 2; y < 20; ++y) {
        for (int32_t x = 4; x < 30; ++x) {
            const int32_t toX = 50 + x - 4, toY = -3 + y - 2;
            if (toX < width && toY >= 0)
                expected[size_t(toY) * width + size_t(toX)] = partWords[size_t(y) * 30 + size_t(x)];
        }
    }
    glimt::bitmap::MemoryCanvas read(nullptr, width, height, glimt::bitmap::kCanvasFormatPremultiplied32);
    canvas.readPixels(read);
    EXPECT_TRUE(textureCanvasWords(read) == expected);

    canvas.clear(0x80402010);
    canvas.readPixels(read);
    EXPECT_EQ(textureCanvasWords(read), std::vector<uint32_t>(size_t(width) * height, 0x80402010u));

    canvas.releaseResources();
    state.forgetTexture(texture);
    glDeleteTextures(1, &texture);
}

// The canvas side and the compositing operations of a texture canvas: it is GPU-backed and
// answers its own compositing side; a lock for the processor maps the texture's words and the
// last unlock sends what was written back; a rectangle read (cut to the canvas) lands at its
// place with the caller's stride; a rectangle of the framebuffer drawn into is copied to the
// same place; a target with a rectangle is drawn only inside it; no compositing mode is a
// texture canvas's.
TEST(GLES2TextureCanvas, CanvasSideAndCompositingOperations)
{
    std::string reason;
    auto gl = glimt::platform::createHeadlessGLContext(reason, 3);
    if (!gl || gl->glesMajorVersion() < 3)
        GTEST_SKIP() << "no GL ES 3: " << reason;
    ASSERT_TRUE(gl->makeCurrent());
    const int32_t width = 23, height = 17;
    GLStateRecord state;
    GLuint textures[2] = { 0, 0 };
    glGenTextures(2, textures);
    for (GLuint texture : textures) {
        state.bindTexture(0, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    GLES2TextureCanvas canvas(state, textures[0], width, height);
    GLES2TextureCanvas other(state, textures[1], width, height);
    EXPECT_TRUE(canvas.isGPUBacked());
    EXPECT_TRUE(canvas.hasSurface());
    EXPECT_EQ(canvas.getGPUCompositing(), static_cast<glimt::bitmap::IGPUCompositing*>(&canvas));
    EXPECT_TRUE(canvas.refreshPending());
    for (int32_t mode : { 0, 1, 2 })
        EXPECT_FALSE(canvas.isCompositingMode(mode)) << mode;

    auto noise = textureCanvasNoise(width, height, 7);
    const std::vector<uint32_t> words = textureCanvasWords(*noise);
    canvas.copyFromCanvas(*noise, { 0, width, 0, height }, 0, 0);
    EXPECT_TRUE(textureCanvasWords(canvas) == words) << "a lock maps the texture's words";
    // Written through a lock: the texture holds it after the unlock.
    ASSERT_TRUE(canvas.lock(nullptr));
    reinterpret_cast<uint32_t*>(canvas.getBits() + 3 * canvas.getRowBytes())[5] = 0x11223344u;
    canvas.unlock(0);
    EXPECT_EQ(canvas.getBits(), nullptr);
    std::vector<uint32_t> expected = words;
    expected[3 * width + 5] = 0x11223344u;
    EXPECT_TRUE(textureCanvasWords(canvas) == expected);

    // A read of a rectangle reaching past the left and bottom edges into a buffer of stride
    // 12 words: the inside part at its place, the rest untouched.
    struct Read {
        const char* name;
        int32_t x, y, w, h;
        bool read;
    };
    const Read reads[] = {
        { "inside", 2, 3, 5, 4, true },
        { "past the left and bottom", -3, 14, 8, 6, true },
        { "outside", width, 0, 4, 4, false },
        { "empty", 1, 1, 0, 3, false },
    };
    for (const Read& r : reads) {
        std::vector<uint32_t> out(12 * 8, 0xDEADBEEFu);
        EXPECT_EQ(canvas.readRect(reinterpret_cast<uint8_t*>(out.data()), 12 * 4, r.x, r.y, r.w, r.h), r.read) << r.name;
        for (int32_t row = 0; row < 8; ++row) {
            for (int32_t column = 0; column < 12; ++column) {
                const int32_t x = r.x + column, y = r.y + row;
                const bool inside = r.read && column < r.w && row < r.h && x >= 0 && y >= 0 && x < width && y < height;
                EXPECT_EQ(out[size_t(row) * 12 + size_t(column)], inside ? expected[size_t(y) * width + size_t(x)] : 0xDEADBEEFu)
                    << r.name << " " << column << "," << row;
            }
        }
    }
    std::vector<uint32_t> tooNarrow(4);
    EXPECT_FALSE(canvas.readRect(reinterpret_cast<uint8_t*>(tooNarrow.data()), 8, 0, 0, 4, 1)) << "stride below the width";

    // The other canvas's framebuffer drawn into; a rectangle of it copied into this one.
    other.clear(0xFF00FF00u);
    other.bindTarget();
    canvas.copyFromFramebuffer({ 20, 30, 10, 12 });
    other.unbindTarget();
    for (int32_t y = 10; y < 12; ++y) {
        for (int32_t x = 20; x < width; ++x)
            expected[size_t(y) * width + size_t(x)] = 0xFF00FF00u;
    }
    EXPECT_TRUE(textureCanvasWords(canvas) == expected) << "a framebuffer rectangle copied in";

    // The target with a rectangle: a clear drawn there reaches only inside it.
    const glimt::bitmap::SRECT targetRect { 1, 4, 2, 3 };
    canvas.makeTarget(3, &targetRect);
    EXPECT_EQ(canvas.targetMode(), 3);
    EXPECT_TRUE(canvas.targetClipped());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    state.setEnabled(GLStateRecord::Capability::ScissorTest, false);
    state.bindFramebuffer(0);
    for (int32_t x = 1; x < 4; ++x)
        expected[size_t(2) * width + size_t(x)] = 0xFFFF0000u;
    EXPECT_TRUE(textureCanvasWords(canvas) == expected) << "drawn outside the target's rectangle";

    canvas.releaseResources();
    other.releaseResources();
    for (GLuint texture : textures)
        state.forgetTexture(texture);
    glDeleteTextures(2, textures);
}
