#pragma once

// The video sink of a StageVideo in "gpu" and "direct" render modes: each picture is written
// into a GPU video plane (GLES2VideoPlane) of the view's GL display, whose texture the display
// composites beneath the stage picture, so that no picture passes through the software
// renderer. The plane is made for the display there is at each picture, again when the
// picture's size changes or the display was made again (a new share group). Without a GL
// display, or when no plane can be made, pictures go to a software sink inside, as they would
// in "cpu" mode; a frame the software renderer must draw (a display of another size) reads the
// plane back into that sink. A decoder's planar picture is converted into the plane in GL
// (showPlanes), so that neither the conversion nor the 32-bit picture is made by the processor.

#include "player/view/GLES2VideoPlane.h"
#include "player/view/SoftwareVideo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace glimt::video {
struct VideoCodecHandle;
}

namespace player {

// A decoded picture as GL converts it: its separate 4:2:0 planes and the decoder's YUV to RGB
// table.
struct GLVideoPicture {
    uint32_t table[glimt::render::VideoFrameUploader::kTableEntries];
    glimt::render::VideoFramePlanes planes;
};
// Fills picture from a decoder's; false for a picture GL does not convert (32-bit pixels,
// interleaved chroma, an alpha plane, no colour table), which the processor converts.
bool glVideoPictureOf(const glimt::video::VideoCodecHandle& decoded, GLVideoPicture& picture);

class GLDisplayContext;

// The view's GL display now, or null.
using GLDisplayFinder = std::function<GLDisplayContext*()>;

// The GPU video plane pictures of one size go into, on the GL display there is now: made for
// the display there is at each picture, again when the picture's size changes or the display
// was made again (a new share group). Each request makes a GL context, so a size and display
// for which no plane could be made are not asked again.
class GLVideoPlaneSlot {
public:
    GLVideoPlaneSlot(GLDisplayFinder display, GLES2VideoPlane::Locking locking);

    // The plane for a picture of that size; null without a display or when none can be made.
    GLES2VideoPlane* planeFor(int32_t width, int32_t height);
    // The plane last given, shared with what still reads its texture; null after reset.
    const std::shared_ptr<GLES2VideoPlane>& plane() const { return m_plane; }
    uint64_t shareGroup() const { return m_group; }
    void reset() { m_plane.reset(); }
    // Planes asked of a display: once for each size and display, also when it refuses.
    uint64_t requests() const { return m_requests; }

private:
    GLDisplayFinder m_display;
    GLES2VideoPlane::Locking m_locking;
    std::shared_ptr<GLES2VideoPlane> m_plane;
    uint64_t m_group { 0 };
    uint64_t m_requests { 0 };
    bool m_refused { false };
    uint64_t m_refusedGroup { 0 };
    int32_t m_refusedWidth { 0 };
    int32_t m_refusedHeight { 0 };
};

class GLES2VideoSink final : public VideoSink {
public:
    using DisplayFinder = GLDisplayFinder;

    GLES2VideoSink(BackgroundWorkManager* pool, DisplayFinder display);
    ~GLES2VideoSink() override;
    GLES2VideoSink(const GLES2VideoSink&) = delete;
    GLES2VideoSink& operator=(const GLES2VideoSink&) = delete;

    // VideoSink.
    void setSize(int32_t width, int32_t height) override { m_software.setSize(width, height); }
    VideoRowsLock lockForWriting(const foundation::SRECT& rect) override;
    void unlock() override { m_software.unlock(); }
    void setRectangles(const VideoRectPair* pairs, size_t count) override { m_software.setRectangles(pairs, count); }
    void dropStagingPlanes() override { m_software.dropStagingPlanes(); }
    // The picture as a bitmap in memory: the plane's read back (once a picture) when it shows
    // on the plane.
    glimt::bitmap::SBitmapCore* takeCurrentFrameBitmap() override;
    size_t rectangles(VideoRectPair* pairs, size_t capacity) const override
    {
        return m_software.rectangles(pairs, capacity);
    }
    bool isActive() const override { return m_onPlane || m_software.isActive(); }
    bool showPicture(const uint8_t* pixels, int32_t width, int32_t height) override;
    // Converted into the plane in GL; false without a GL display or plane, and the caller then
    // converts the picture for showPicture.
    bool showPlanes(const uint32_t* table, const glimt::render::VideoFramePlanes& planes) override;

    // The plane showing the last picture when it belongs to the share group, else null.
    GLES2VideoPlane* planeFor(uint64_t shareGroup) const;
    // Pictures written into a plane and pictures read back from it, since the sink was made.
    uint64_t picturesOnPlane() const { return m_picturesOnPlane; }
    uint64_t picturesReadBack() const { return m_picturesReadBack; }
    // Pictures of those on the plane that GL converted from their planes.
    uint64_t picturesConvertedInGL() const { return m_picturesConvertedInGL; }
    // Planes asked of a display: once for each size and display, also when it refuses.
    uint64_t planeRequests() const { return m_slot.requests(); }

private:
    // Marks the last picture as the plane's.
    void pictureOnPlane();
    GLVideoPlaneSlot m_slot;
    SoftwareVideoSink m_software;
    // The last picture went to the plane (not to the software sink).
    bool m_onPlane { false };
    // The software sink holds the plane's last picture.
    bool m_readBack { false };
    std::vector<uint32_t> m_words;
    uint64_t m_picturesOnPlane { 0 };
    uint64_t m_picturesReadBack { 0 };
    uint64_t m_picturesConvertedInGL { 0 };
};

// A Video display object's pictures in "gpu" and "direct" render modes. A decoder's 4:2:0
// picture is converted in GL into a GPU video plane (locked, written and unlocked as a decoder
// writes any plane) with the decoder's own table, and the Video's bitmap takes it as deferred
// pixels (glimt::bitmap::DeferredPixels): the display list's GL drawing samples the plane's
// texture, and the plane is read back into the bitmap's memory only when the processor must
// read the pixels (a pass the GL drawing refuses, a bitmap drawn from the Video, a colour
// transform), once a picture. Pictures GL does not convert, or without a GL display, are left
// to the caller, which converts them into the bitmap on the processor.
class GLES2VideoPictures {
public:
    explicit GLES2VideoPictures(GLDisplayFinder display);

    // The picture on a plane and as the bitmap's deferred pixels (a 32-bit bitmap of the
    // picture's size); false, with the bitmap untouched, when the picture does not go through GL.
    bool show(const glimt::video::VideoCodecHandle& decoded, glimt::bitmap::SBitmapCore& bitmap);

    // Pictures converted into a plane, and pictures read back from one for the processor.
    uint64_t picturesOnPlane() const { return m_picturesOnPlane; }
    uint64_t picturesReadBack() const { return *m_picturesReadBack; }
    const GLVideoPlaneSlot& slot() const { return m_slot; }

private:
    GLVideoPlaneSlot m_slot;
    uint64_t m_picturesOnPlane { 0 };
    std::shared_ptr<uint64_t> m_picturesReadBack { std::make_shared<uint64_t>(0) };
};

} // namespace player
