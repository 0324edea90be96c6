#pragma once

// Turns decoded video pictures into textures on the GPU: the picture's luma and chroma planes are
// uploaded as they are (a quarter of the bytes of the converted picture, 4:2:0), and a GL program
// converts them into the texture with the decoder's own YUV to RGB table, word for word as the
// processor converts them (each pixel the sum of three table entries, its lanes saturated), so
// that a picture shown through the GPU is the one the software path shows.

#include "platform/gl/PlatformGLContext.h"

#include <cstdint>
#include <memory>
#include <string>

namespace glimt::render {

// A 4:2:0 picture: width x height luma samples, chroma samples for each 2 x 2 block (the last
// odd row or column shares its block's).
struct VideoFramePlanes {
    int32_t width { 0 };
    int32_t height { 0 };
    const uint8_t* y { nullptr };
    const uint8_t* u { nullptr };
    const uint8_t* v { nullptr };
    int32_t lumaStride { 0 };
    int32_t chromaStride { 0 };
};

class VideoFrameUploader {
public:
    // The 768 words of a YUV to RGB table: luma entries, then V's, then U's; the guard units of
    // a sum of three cancel with kGuardCancel modulo 2^32.
    static constexpr uint32_t kTableEntries = 768;
    static constexpr uint32_t kGuardCancel = 0x7FDFF800;

    // An uploader drawing through gl (GL ES 3); null with the reason when its program cannot be
    // made.
    static std::unique_ptr<VideoFrameUploader> create(platform::PlatformGLContext& gl, std::string& reason);
    ~VideoFrameUploader();
    VideoFrameUploader(const VideoFrameUploader&) = delete;
    VideoFrameUploader& operator=(const VideoFrameUploader&) = delete;

    // Converts the picture into texture, an RGBA8 2D texture of gl's of the picture's size
    // (made by the caller), with table; with bgra the texels hold the bytes B, G, R, A (as a
    // texture filled from 0xAARRGGBB words), else R, G, B, A. False when GL refused.
    bool upload(const uint32_t* table, const VideoFramePlanes& planes, uint32_t texture, bool bgra);

    // Pictures converted, and table uploads (a table is sent again only when it changed).
    uint64_t framesUploaded() const { return m_frames; }
    uint64_t tablesUploaded() const { return m_tables; }

private:
    explicit VideoFrameUploader(platform::PlatformGLContext& gl);
    bool build(std::string& reason);
    void uploadPlane(uint32_t texture, const uint8_t* bytes, int32_t width, int32_t height, int32_t stride);

    platform::PlatformGLContext& m_gl;
    uint32_t m_program { 0 };
    int32_t m_bgraLocation { -1 };
    uint32_t m_planes[3] { 0, 0, 0 };
    uint32_t m_table { 0 };
    uint32_t m_framebuffer { 0 };
    uint32_t m_quad { 0 };
    uint32_t m_lastTable[kTableEntries] {};
    bool m_tableKnown { false };
    uint64_t m_frames { 0 };
    uint64_t m_tables { 0 };
};

} // namespace glimt::render
