#pragma once

// A canvas's pixels in a GL texture: the compositing side of a canvas whose pixels live in GL
// (bitmap::IGPUCompositing). The texture holds the canvas's premultiplied words as their bytes
// lie in memory (B, G, R, A), rows top first, the first row at GL's y = 0. The drawing context
// keeps one for each cached surface it draws (over the texture of its texture cache): what GL
// draws and filters there stays there, a scroll moves the pixels in GL as the processor moves
// the cache's (scrollPixels), and pixels in memory are brought in (copyFromCanvas) or read out
// (readPixels) only where the processor works on them.

#include "bitmap/GPUCompositing.h"
#include "render/gpu/GLStateRecord.h"

#include <cstdint>

namespace glimt::render {

class GLES2TextureCanvas final : public bitmap::IGPUCompositing {
public:
    // Over a texture that the caller owns (and keeps while the canvas lives), of that size; the
    // GL context needs to be current for every call.
    GLES2TextureCanvas(GLStateRecord& state, uint32_t texture, int32_t width, int32_t height);
    ~GLES2TextureCanvas() override;
    GLES2TextureCanvas(const GLES2TextureCanvas&) = delete;
    GLES2TextureCanvas& operator=(const GLES2TextureCanvas&) = delete;

    uint32_t textureName() const { return m_texture; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // Pixel moves made in GL.
    uint64_t scrolls() const { return m_scrolls; }

    // IGPUCompositing.
    void beginFrame() override { }
    void endFrame() override { }
    // Draws go into the texture, over its whole size.
    void bindTarget() override;
    void unbindTarget() override;
    // Every pixel the word (0xAARRGGBB, premultiplied).
    void clear(uint32_t argb) override;
    void flush() override;
    // New storage of that size (its pixels undefined); nothing for a size below 1.
    void resize(int32_t width, int32_t height) override;
    // The GL name of the texture.
    void* texture() const override { return reinterpret_cast<void*>(uintptr_t(m_texture)); }
    void invalidate() override { setRefreshPending(true); }
    bool isTextureCanvas() const override { return true; }
    // The source's 32-bit pixels of sourceRect (cut to the source and to this canvas) into the
    // texture at (x, y).
    void copyFromCanvas(bitmap::Canvas& source, const bitmap::SRECT& sourceRect, int32_t x, int32_t y) override;
    void markCurrent(int32_t) override { setRefreshPending(false); }
    // The texture's words into a 32-bit canvas of at least this size.
    void readPixels(bitmap::Canvas& destination) override;
    // The pixels are not kept: the next use fills them again.
    void discard() override { setRefreshPending(true); }
    // Moves the pixels by (dx, dy) within the first width x height pixels as scrollPixels moves
    // them in memory (what no pixel moves onto keeps its pixels; a move that leaves none of them
    // in the area moves nothing); false only when GL refuses the move, which the caller then
    // makes in memory.
    bool scroll(int32_t dx, int32_t dy, int32_t height, int32_t width) override;
    void setSmoothing(bool smoothing) override;
    void releaseResources() override;

private:
    bool ensureFramebuffer(uint32_t& framebuffer, uint32_t texture);

    GLStateRecord& m_state;
    uint32_t m_texture;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_framebuffer { 0 };
    // The pixels a scroll moves, copied out first.
    uint32_t m_scratch { 0 };
    uint32_t m_scratchFramebuffer { 0 };
    int32_t m_scratchWidth { 0 };
    int32_t m_scratchHeight { 0 };
    uint64_t m_scrolls { 0 };
};

} // namespace glimt::render
