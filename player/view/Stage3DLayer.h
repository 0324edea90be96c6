#pragma once

#include "player/view/ViewVideo.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace glimt::bitmap {
class SBitmapCore;
}

namespace player {

// The view's Stage3D frames when the software renderer draws the stage: the back buffer its
// context last presented (32-bit, opaque) and the part of the stage it covers, in stage pixels.
// The Stage3D writes both; the view's software display list draws the frame beneath the
// stage's nodes.
class Stage3DLayer {
public:
    Stage3DLayer();
    ~Stage3DLayer();
    Stage3DLayer(const Stage3DLayer&) = delete;
    Stage3DLayer& operator=(const Stage3DLayer&) = delete;

    // Pixels for a frame of this size (0xAARRGGBB, rows top first, rowPixels() apart), kept
    // from the last frame when the size is the same; null when they cannot be allocated. The
    // frame shows once finishFrame is called.
    uint32_t* beginFrame(int32_t width, int32_t height);
    size_t rowPixels() const;
    // The frame is opaque: the back buffer's alpha does not let the stage through.
    void finishFrame();
    // Frees the frame: nothing shows until the next one.
    void dropFrame();

    // A frame that stays in GL: the colour renderbuffer of a back buffer whose context shares
    // with the view's GL display, which composites it beneath the stage without reading it
    // back. It replaces the frame in memory (and dropFrame forgets it).
    struct SharedFrame {
        uint32_t renderbuffer { 0 };
        int32_t width { 0 };
        int32_t height { 0 };
    };
    void showSharedFrame(const SharedFrame& frame);
    // The GL frame to show, or null.
    const SharedFrame* shownSharedFrame() const;

    // Where the frame goes; an empty placement shows nothing.
    void setPlacement(const StageViewport& placement) { m_placement = placement; }
    const StageViewport& placement() const { return m_placement; }
    // The frame to show, or null.
    glimt::bitmap::SBitmapCore* shownFrame() const;

private:
    std::unique_ptr<glimt::bitmap::SBitmapCore> m_frame;
    bool m_finished { false };
    SharedFrame m_shared;
    StageViewport m_placement;
};

} // namespace player
