#pragma once

#include "player/view/SoftwareVideo.h"
#include "player/view/View.h"
#include "render/software/DisplayRenderer.h"

#include <memory>
#include <vector>

namespace movie {
class DisplayPlayer;
}

namespace glimt::bitmap {
class Canvas;
class SBitmapCore;
}

namespace player {

class GLDisplayContext;

// The view's face of a display player drawn by the software renderer (whichever renderer the
// display player has now, none before the host attaches one): repaint requests go into the
// renderer's dirty region, the device matrix is the renderer's stage matrix, and the front
// StageVideo that no hardware plane took and the Stage3D's presented frame above it are the
// renderer's underlay, drawn beneath the stage's nodes; the view's stage texts are its overlay,
// drawn above them. Lives longer than the view
// it serves.
class SoftwareDisplayList final : public ViewDisplayList,
                                  public glimt::render::RenderUnderlay,
                                  public glimt::render::RenderOverlay {
public:
    // Both bases name their frame type; one name for the two.
    using Frame = glimt::render::RenderLayerFrame;

    explicit SoftwareDisplayList(movie::DisplayPlayer& display);
    // Takes the underlay and overlay away from the renderer: where they were is painted again.
    ~SoftwareDisplayList();
    SoftwareDisplayList(const SoftwareDisplayList&) = delete;
    SoftwareDisplayList& operator=(const SoftwareDisplayList&) = delete;

    // The view whose video and Stage3D frames are the underlay; null shows none.
    void setView(View* view) { m_view = view; }

    // ViewDisplayList. The rectangles the view asked to repaint since it last took them (the
    // renderer has them already: its host paints them at its next render).
    std::vector<foundation::SRECT> takeRepaintRects() override;
    void invalidateAll() override;
    void invalidateRect(const foundation::SRECT& rect) override;
    // The view's display is not where this display list is painted: the renderer's host
    // presents it.
    void setTargetDisplay(DisplayContext* display) override { m_target = display; }
    // The renderer's host fixes the stage transform; a change shows in deviceMatrix.
    void updateStageTransform() override { }
    // The renderer's stage matrix in device pixels; one device pixel per stage pixel without a
    // renderer.
    foundation::MATRIX deviceMatrix() const override;
    // The lists of the display player it draws.
    bool showsDisplayList(const movie::DisplayList& list) const override;
    DisplayContext* targetDisplay() const { return m_target; }
    // The GL display letterboxes the stage picture when it composes the frame; otherwise the
    // software renderer draws the whole frame, full screen included.
    int32_t fullScreenScalingMode() const override { return composesInGL() ? 0 : 1; }
    // The view's display when it presents through GL, or null: the host then draws the stage
    // picture with alpha (no background) and hands it to presentThroughGL.
    GLDisplayContext* glDisplay() const;
    // Whether the host composes the frame on that display: only a GL display of the stage
    // picture's size does. Otherwise the software renderer draws the whole frame, reading a
    // Stage3D frame kept in GL back beneath the stage's nodes.
    bool composesInGL() const;
    // Composites the picture (premultiplied) over the background (0xRRGGBB) and the Stage3D's
    // GL frame on the view's GL display and reads the frame back as straight RGBA; false without
    // a GL display or when GL failed.
    // With pictureInTexture the display's GPU drawing already drew the stage picture in GL
    // (GLDisplayContext::displayListPainter) and the canvas is not uploaded.
    bool presentThroughGL(glimt::bitmap::Canvas& picture, uint32_t background, std::vector<uint8_t>& rgba,
        bool pictureInTexture = false);

    // RenderUnderlay: the view's front software video frame, or the part of it that its pan
    // and zoom show, then the Stage3D's last presented frame (read back from GL when it is kept
    // there and the frame is not composed in GL). When the stage matrix changed
    // since the StageVideo rectangles were placed, the view places them again at its next
    // frame.
    void underlayFrames(std::vector<Frame>& frames) override;
    // RenderOverlay: the view's stage texts on its stage, each drawn over its view port.
    void overlayFrames(std::vector<Frame>& frames) override;

private:
    void addVideoFrame(std::vector<Frame>& frames);
    // The Stage3D's GL frame read into m_sharedFrameCopy, or null.
    glimt::bitmap::SBitmapCore* copySharedFrame(const Stage3DLayer& layer);
    void addRepaintRect(const foundation::SRECT& rect);

    movie::DisplayPlayer& m_display;
    View* m_view { nullptr };
    DisplayContext* m_target { nullptr };
    std::vector<foundation::SRECT> m_repaintRects;
    // The device matrix the view last placed its StageVideos with.
    mutable foundation::MATRIX m_placedMatrix { ViewDisplayList::stagePixelDevice() };
    // The shown part of a panned or zoomed frame.
    VideoFrameCrop m_crop;
    // The Stage3D's GL frame read back for a frame the software renderer draws alone.
    std::unique_ptr<glimt::bitmap::SBitmapCore> m_sharedFrameCopy;
};

} // namespace player
