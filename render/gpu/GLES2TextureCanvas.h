#pragma once

// A canvas whose pixels live in a GL texture: a bitmap::Canvas that is GPU-backed and answers
// its compositing side (bitmap::IGPUCompositing) itself. The texture holds the canvas's
// premultiplied words as their bytes lie in memory (B, G, R, A), rows top first, the first row
// at GL's y = 0.
//
// Two kinds: over a texture the caller owns, drawn by a caller whose GL context is current
// for every call (the drawing context keeps one for each cached surface it draws, over the
// texture of its texture cache: what GL draws and filters there stays there, a scroll moves the
// pixels in GL as the processor moves the cache's); or a surface of its own (createSurface, the
// GPU renderer's answer to a surface request), with its own texture on its own GL context
// sharing with the display's, made current around each of its calls, so that bitmap code may
// use it from wherever it runs. Pixels in memory are brought in (copyFromCanvas) or read out
// (readRect) only where the processor works on them; a lock for the processor maps a copy of
// the texture's words, which the last unlock sends back.

#include "bitmap/Canvas.h"
#include "bitmap/GPUCompositing.h"
#include "render/gpu/GLStateRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glimt::platform {
class PlatformGLContext;
}

namespace glimt::render {

class GLES2TextureCanvas final : public bitmap::Canvas, public bitmap::IGPUCompositing {
public:
    // Over a texture that the caller owns (and keeps while the canvas lives), of that size; the
    // GL context needs to be current for every call.
    GLES2TextureCanvas(GLStateRecord& state, uint32_t texture, int32_t width, int32_t height);
    // A surface of its own of that size and 32-bit format (1 opaque, 2 premultiplied; cleared),
    // its texture in shareWith's share group; null with the reason when the size exceeds GL's
    // largest texture (tooLarge set) or its context or texture cannot be made.
    static std::unique_ptr<GLES2TextureCanvas> createSurface(platform::PlatformGLContext& shareWith, int32_t width,
        int32_t height, uint32_t format, uint32_t flags, bool& tooLarge, std::string& reason);
    ~GLES2TextureCanvas() override;
    GLES2TextureCanvas(const GLES2TextureCanvas&) = delete;
    GLES2TextureCanvas& operator=(const GLES2TextureCanvas&) = delete;

    uint32_t textureName() const { return m_texture; }
    int32_t textureWidth() const { return m_width; }
    int32_t textureHeight() const { return m_height; }
    // Pixel moves made in GL.
    uint64_t scrolls() const { return m_scrolls; }
    // The mode and rectangle of the last makeTarget (none: the whole surface).
    int32_t targetMode() const { return m_targetMode; }
    bool targetClipped() const { return m_targetClipped; }
    // The texture's words into a 32-bit canvas of at least this size.
    void readPixels(bitmap::Canvas& destination);

    // Canvas: the pixels are on the GPU.
    bool hasSurface() const override { return m_texture != 0; }
    bool isGPUBacked() const override { return true; }
    bitmap::IGPUCompositing* getGPUCompositing() override { return this; }
    // The texture's words copied into memory for the lock; the last unlock sends them back.
    bool lockPixels() override;
    void unlockPixels(int argument) override;

    // IGPUCompositing.
    void beginFrame() override { }
    void copyFromFramebuffer(const bitmap::SRECT& rect) override;
    // A texture canvas is never a compositing mode's target.
    bool isCompositingMode(int32_t) const override { return false; }
    // Draws go into the texture, over its whole size.
    void bindTarget() override;
    void unbindTarget() override;
    // Every pixel the word (0xAARRGGBB, premultiplied).
    void clear(uint32_t argb) override;
    void flush() override;
    // New storage of that size (its pixels undefined); nothing for a size below 1. The
    // processor's mapping keeps the canvas's size: a texture of another size is not mapped.
    void resize(int32_t width, int32_t height) override;
    // The GL name of the texture.
    void* texture() const override { return reinterpret_cast<void*>(uintptr_t(m_texture)); }
    void invalidate() override { setRefreshPending(true); }
    bool isTextureCanvas() const override { return true; }
    // The source's 32-bit pixels of sourceRect (cut to the source and to this canvas) into the
    // texture at (x, y).
    void copyFromCanvas(bitmap::Canvas& source, const bitmap::SRECT& sourceRect, int32_t x, int32_t y) override;
    void markCurrent(int32_t) override { setRefreshPending(false); }
    void makeTarget(int32_t mode, const bitmap::SRECT* rect) override;
    bool readRect(uint8_t* destination, int32_t rowStride, int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Moves the pixels by (dx, dy) within the first width x height pixels as scrollPixels moves
    // them in memory (what no pixel moves onto keeps its pixels; a move that leaves none of them
    // in the area moves nothing); false only when GL refuses the move, which the caller then
    // makes in memory.
    bool scroll(int32_t dx, int32_t dy, int32_t height, int32_t width) override;
    void setSmoothing(bool smoothing) override;
    void releaseResources() override;

private:
    GLES2TextureCanvas(std::unique_ptr<platform::PlatformGLContext> gl, int32_t width, int32_t height, uint32_t format,
        uint32_t flags);
    bool ensureFramebuffer(uint32_t& framebuffer, uint32_t texture);
    // Makes a surface's own context current for a call and lets it go after (its work finished,
    // so that other contexts see it); nothing for a canvas over a caller's texture.
    class GLUse {
    public:
        explicit GLUse(GLES2TextureCanvas& canvas);
        ~GLUse();
        GLUse(const GLUse&) = delete;
        GLUse& operator=(const GLUse&) = delete;
        explicit operator bool() const { return m_ready; }

    private:
        GLES2TextureCanvas& m_canvas;
        bool m_ready;
    };

    std::unique_ptr<platform::PlatformGLContext> m_ownGL;
    GLStateRecord m_ownState;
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
    int32_t m_targetMode { 0 };
    bool m_targetClipped { false };
    // Calls under way: only the outermost makes the own context current and lets it go.
    int32_t m_useDepth { 0 };
    // The words a lock maps.
    std::vector<uint8_t> m_mapped;
};

} // namespace glimt::render
