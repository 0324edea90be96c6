#pragma once

#include "bitmap/Canvas.h"

#include <cstdint>

namespace glimt::bitmap {

// The GPU side of a canvas whose pixels live in a GPU texture. The GPU renderer
// implements it; the bitmap code asks a canvas for it to learn whether the canvas is
// GPU-backed, to fill a bitmap's GPU copy and to scroll pixels on the GPU.
class IGPUCompositing {
public:
    IGPUCompositing() = default;
    virtual ~IGPUCompositing() = default;
    IGPUCompositing(const IGPUCompositing&) = delete;
    IGPUCompositing& operator=(const IGPUCompositing&) = delete;

    virtual void beginFrame() = 0;
    // Copies the rectangle (cut to the surface) of the framebuffer being drawn into to the
    // same place of the surface.
    virtual void copyFromFramebuffer(const SRECT& rect) = 0;
    virtual bool isCompositingMode(int32_t mode) const { return mode == 1; }
    virtual void notifyTargetChanged() { }
    virtual void bindTarget() = 0;
    virtual void unbindTarget() = 0;
    virtual void clear(uint32_t argb) = 0;
    virtual void flush() = 0;
    virtual void resize(int32_t width, int32_t height) = 0;
    virtual void* texture() const = 0;
    virtual void invalidate() = 0;
    virtual bool isTextureCanvas() const { return false; }
    // Brings a rectangle of the source canvas's pixels into the surface at (x, y).
    virtual void copyFromCanvas(Canvas& source, const SRECT& sourceRect, int32_t x, int32_t y) = 0;
    // The surface's pixels are current again; clears refresh pending.
    virtual void markCurrent(int32_t argument) = 0;
    // Makes the surface the drawing target for a mode, drawing only inside the rectangle when
    // one is given.
    virtual void makeTarget(int32_t mode, const SRECT* rect) = 0;
    // Reads the rectangle (cut to the surface) into memory: rows top-down rowStride bytes apart
    // from destination (the rectangle's top left), pixels as the bytes B, G, R, A; false when
    // nothing could be read.
    virtual bool readRect(uint8_t* destination, int32_t rowStride, int32_t x, int32_t y, int32_t width, int32_t height)
        = 0;
    // Moves the pixels by (dx, dy); false when the caller must move them in memory.
    virtual bool scroll(int32_t dx, int32_t dy, int32_t height, int32_t width) = 0;
    virtual void setSmoothing(bool smoothing) = 0;
    virtual void releaseResources() = 0;

    // Set while the pixels of the surface are not current: a GPU copy made from it is made
    // again.
    bool refreshPending() const { return m_refreshPending; }
    void setRefreshPending(bool pending) { m_refreshPending = pending; }

protected:
    int32_t m_implementationWords[4] {};

private:
    bool m_refreshPending { true };
};

// A surface into which video decoders write decoded frames for direct display.
class IVideoPlane {
public:
    IVideoPlane() = default;
    virtual ~IVideoPlane() = default;
    IVideoPlane(const IVideoPlane&) = delete;
    IVideoPlane& operator=(const IVideoPlane&) = delete;

    virtual int32_t frameWidth() const { return m_frameWidth; }
    virtual int32_t frameHeight() const { return m_frameHeight; }
    virtual bool setFrameSize(int32_t width, int32_t height);
    // Rows are written only between lockFrame answering true and unlockFrame. The size and
    // format addresses are accepted for callers that pass them; the base does not use them.
    virtual bool lockFrame(const void* frame, int32_t* width = nullptr, int32_t* height = nullptr,
        int32_t* format = nullptr);
    virtual void unlockFrame();
    virtual void writeRows(const void* planeBlock, int32_t firstRow, int32_t rowCount, int32_t width, int32_t height,
        int32_t format)
        = 0;

    const void* currentFrame() const { return m_currentFrame; }
    bool frameFlag() const { return m_frameFlag; }

protected:
    int32_t m_frameWidth { 0 };
    int32_t m_frameHeight { 0 };
    const void* m_currentFrame { nullptr };
    bool m_frameFlag { true };
};

// How a decoder hands one frame to a plane: rows go in only when the frame locks.
void writeFrameToPlane(IVideoPlane& plane, const void* frame, const void* planeBlock, int32_t width, int32_t height,
    int32_t format);

} // namespace glimt::bitmap
