#pragma once

// The display of a view in "gpu" or "direct" render mode: frames are presented through GL ES.
// The software renderer draws the stage picture with alpha where the stage is empty; this
// display uploads it and draws it as a quad over the stage's background colour and the
// Stage3D's back buffer, which stays in GL (its context shares with this display's).

#include "foundation/geometry/Geometry.h"
#include "player/view/GLES2VideoPlane.h"
#include "player/view/Stage3DLayer.h"
#include "player/view/View.h"
#include "render/gpu/GLStagePresenter.h"
#include "render/gpu/GPUDrawingContext.h"

#include <memory>
#include <string>
#include <vector>

namespace glimt::bitmap {
class Canvas;
}

namespace player {

class GLDisplayContext final : public DisplayContext, public IGPURenderInterface {
public:
    // A display of that size on a headless GL ES 3 context; null (with the reason) without GL,
    // and the view then draws with the software renderer alone.
    static std::unique_ptr<GLDisplayContext> createHeadless(int32_t width, int32_t height, std::string& reason);

    // DisplayContext. Painting is the software renderer's: the picture comes with compose.
    bool isTargetValid() const override { return m_presenter->isValid() && m_presenter->width() > 0; }
    bool vsyncEnabled() const override { return m_vsync; }
    bool setVsyncEnabled(bool enabled) override
    {
        m_vsync = enabled;
        return true;
    }
    // A display that letterboxes full screen fills the screen (the pixel size); otherwise the
    // surface is the stage picture's size.
    bool needsResize(int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight) const override
    {
        if (m_fullScreen)
            return pixelWidth != m_presenter->width() || pixelHeight != m_presenter->height();
        return width != m_presenter->width() || height != m_presenter->height();
    }
    bool resize(int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight) override
    {
        return m_fullScreen ? m_presenter->resize(pixelWidth, pixelHeight) : m_presenter->resize(width, height);
    }
    int32_t width() const override { return m_presenter->width(); }
    int32_t height() const override { return m_presenter->height(); }
    // The picture is uploaded whole each frame.
    bool retainsContents() const override { return false; }
    void paint(int32_t, int32_t, int32_t, int32_t) override { }
    void presentFrame() override { }
    IGPURenderInterface* gpuRenderInterface() override { return this; }

    // IGPURenderInterface.
    void synchronizeContext() override { m_presenter->synchronize(); }
    glimt::platform::PlatformGLContext* sharedGLContext() override { return &m_presenter->context(); }
    uint64_t shareGroup() const override { return m_presenter->shareGroup(); }

    // Whether full screen letterboxes the picture, and the stage area it shows there.
    void setFullScreen(bool fullScreen, const glimt::render::LayoutRect& source)
    {
        m_fullScreen = fullScreen;
        m_fullScreenSource = source;
    }

    // What draws the display list into the stage picture in GL (DisplayRenderer::
    // setRasterPainter), with the picture made this size; null when GL cannot draw it, and the
    // software renderer's canvas is uploaded whole each frame instead.
    glimt::render::GPUDrawingContext* displayListPainter(int32_t width, int32_t height);

    // One frame: the canvas (premultiplied, format 2), or with pictureInTexture the picture the
    // display list painter drew, over the background (0xRRGGBB), the front StageVideo's GPU
    // plane when given (its part at its device rectangle) and the layer's GL frame at its place
    // through the device matrix; false when GL failed.
    struct VideoPlaneLayer {
        const GLES2VideoPlane* plane { nullptr };
        foundation::SRECT deviceRect;
        foundation::SRECT sourceRect;
    };
    bool compose(glimt::bitmap::Canvas& picture, uint32_t background, const Stage3DLayer& layer,
        const foundation::MATRIX& deviceMatrix, bool pictureInTexture = false, const VideoPlaneLayer* video = nullptr);
    // The composed frame as straight RGBA rows, top first.
    bool readPixels(std::vector<uint8_t>& rgba) { return m_presenter->readPixels(rgba); }
    // A surface request asking for a video plane (kVideoPlaneSurface) with a size above zero
    // makes a plane on the GPU of that size and kind, its texture in this display's share
    // group; any other request, or a plane whose set-up fails, gets none.
    static constexpr uint32_t kVideoPlaneSurface = 0x1000;
    // A canvas request of the bitmap code. Without the flags kCanvasFlagCpuSurface (0x100) and
    // kVideoPlaneSurface: a texture canvas of its own (glimt::render::GLES2TextureCanvas) in
    // this display's share group when the size is within GL's largest texture, none for a
    // larger one; with kCanvasFlagCpuSurface, or when the texture canvas cannot be set up, a
    // memory canvas (flag 0x100). A video plane's request gets no canvas (createVideoPlane).
    std::unique_ptr<glimt::bitmap::Canvas> createSurface(uint32_t flags, int32_t width, int32_t height, uint32_t format);
    std::unique_ptr<GLES2VideoPlane> createVideoPlane(
        uint32_t flags, int32_t width, int32_t height, GLES2VideoPlane::Locking locking);
    // The Stage3D's GL frame read into memory (0xAARRGGBB rows top first, rowPixels apart,
    // opaque), for a frame the software renderer draws without this display.
    bool readSharedFrame(const Stage3DLayer::SharedFrame& frame, uint32_t* pixels, size_t rowPixels)
    {
        glimt::render::SharedLayer shared;
        shared.renderbuffer = frame.renderbuffer;
        shared.width = frame.width;
        shared.height = frame.height;
        return m_presenter->readLayer(shared, pixels, rowPixels);
    }

private:
    explicit GLDisplayContext(std::unique_ptr<glimt::render::GLStagePresenter> presenter);

    std::unique_ptr<glimt::render::GLStagePresenter> m_presenter;
    std::unique_ptr<glimt::render::GPUDrawingContext> m_painter;
    // The painter could not be made: not asked again.
    bool m_painterRefused { false };
    bool m_vsync { true };
    bool m_fullScreen { false };
    glimt::render::LayoutRect m_fullScreenSource { glimt::render::kUnsetFullScreenSource, 0, 0, 0 };
};

} // namespace player
