#pragma once

// A video plane on the GPU: a decoder's frames go into a texture of the GL display's share group
// instead of a bitmap in memory. Planar 4:2:0 frames are uploaded as their three planes and
// converted by a GL program with the software plane's own tables and arithmetic (each channel
// the sum of the luma's and the chroma's fixed-point entries, shifted and clamped), so that the
// texture holds the words a software plane's bitmap would hold; 32-bit and 24-bit rows are sent
// as they are. The plane draws through a GL context of its own, sharing with the display's, so
// that a decoder's thread may write into it while the display's context draws elsewhere.

#include "bitmap/GPUCompositing.h"
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/VideoFrameUploader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace player {

class GLES2VideoPlane final : public glimt::bitmap::IVideoPlane {
public:
    // The two kinds of plane: one keeps the base's frame locking, the other also holds a lock
    // of its own from lockFrame to unlockFrame, so that one frame's rows are written whole
    // before another writer's.
    enum class Locking { Base, Own };
    // The state a plane starts in: made on the GPU, sized.
    static constexpr int32_t kGPUPlaneState = 3;

    // A plane of that size whose texture the display's context (shareWith) sees; null with the
    // reason when its context, texture or program cannot be made.
    static std::unique_ptr<GLES2VideoPlane> create(glimt::platform::PlatformGLContext& shareWith, int32_t width,
        int32_t height, Locking locking, std::string& reason);
    ~GLES2VideoPlane() override;

    int32_t planeWidth() const { return m_planeWidth; }
    int32_t planeHeight() const { return m_planeHeight; }
    int32_t state() const { return m_state; }
    Locking locking() const { return m_locking; }

    bool lockFrame(const void* frame, int32_t* width = nullptr, int32_t* height = nullptr,
        int32_t* format = nullptr) override;
    void unlockFrame() override;
    // Rows of a VideoRowFormat: a DecodedVideoFrame's rows converted, or rows of 32-bit or
    // 24-bit pixels of the plane's width copied; rows and columns beyond the plane are left
    // out. Nothing is written outside lockFrame and unlockFrame.
    void writeRows(const void* planeBlock, int32_t firstRow, int32_t rowCount, int32_t width, int32_t height,
        int32_t format) override;

    // A decoder's 4:2:0 picture of the plane's size converted in GL with the decoder's own YUV to
    // RGB table (VideoFrameUploader), word for word what the processor's conversion of it holds;
    // false outside lockFrame and unlockFrame, for a picture of another size, or when GL failed.
    bool writePlanes(const uint32_t* table, const glimt::render::VideoFramePlanes& planes);
    // Pictures converted by writePlanes.
    uint64_t picturesConverted() const { return m_picturesConverted; }

    // The texture (RGBA8 of the plane's size, texels holding the bytes B, G, R, A of the
    // plane's 0xAARRGGBB words, rows top first), in the display's share group.
    uint32_t texture() const { return m_texture; }
    // The plane's words, rows top first; false when GL failed.
    bool readPixels(std::vector<uint32_t>& words);
    // Rows written since the plane was made.
    uint64_t rowsWritten() const { return m_rowsWritten; }

private:
    GLES2VideoPlane(std::unique_ptr<glimt::platform::PlatformGLContext> gl, int32_t width, int32_t height,
        Locking locking);
    bool build(std::string& reason);
    void convertRows(const void* frame, int32_t firstRow, int32_t rowCount);
    void copyRows(const uint8_t* rows, bool packed, int32_t firstRow, int32_t rowCount);
    // Draws the rows firstRow to endRow, columns 0 to columns, into the plane: converted from
    // the bound planes and tables, or (fromStaging) the staging rows' first three bytes.
    void drawRows(int32_t firstRow, int32_t endRow, int32_t columns, bool fromStaging);
    void uploadPlane(uint32_t texture, const uint8_t* bytes, int32_t width, int32_t height, int32_t stride);
    // GL work is done with the plane's context current, then released: another thread may
    // write the next frame.
    bool enterGL();
    void leaveGL();

    std::unique_ptr<glimt::platform::PlatformGLContext> m_gl;
    int32_t m_planeWidth;
    int32_t m_planeHeight;
    Locking m_locking;
    int32_t m_state { kGPUPlaneState };
    std::mutex m_glLock;
    std::mutex m_frameLock;
    uint32_t m_texture { 0 };
    uint32_t m_framebuffer { 0 };
    uint32_t m_program { 0 };
    uint32_t m_quad { 0 };
    int32_t m_rowsLocation { -1 };
    uint32_t m_planes[3] { 0, 0, 0 };
    // The conversion's five tables of 256 entries (luma, blue from U, green from U, green from
    // V, red from V), one row each of an R32I texture, sent again when they change.
    uint32_t m_tables { 0 };
    std::vector<int32_t> m_lastTables;
    // Made on the plane's context at the first picture writePlanes converts.
    std::unique_ptr<glimt::render::VideoFrameUploader> m_uploader;
    bool m_uploaderRefused { false };
    uint64_t m_rowsWritten { 0 };
    uint64_t m_picturesConverted { 0 };
};

} // namespace player
