/*
 * Presents a view's frames through GL ES and hands out the GPU resources that share its context.
 * compose stacks the layers: an optional video plane first, the Stage3D's frame after it, then
 * passes them to the presenter with the stage picture and the background. That picture is either a
 * texture drawn earlier through the painter from displayListPainter, or the pixels of a canvas
 * locked for the length of the call. Surfaces, video planes and the painter are all made from the
 * presenter's context, so their textures can be used together without a copy through memory.
 */
#include "player/view/GLDisplayContext.h"

#include "bitmap/Canvas.h"
#include "render/gpu/GLES2TextureCanvas.h"

#include "bitmap/Canvas.h"

namespace player {

std::unique_ptr<GLDisplayContext> GLDisplayContext::createHeadless(int32_t width, int32_t height, std::string& reason)
{
    std::unique_ptr<glimt::render::GLStagePresenter> presenter = glimt::render::GLStagePresenter::createHeadless(reason);
    if (!presenter)
        return nullptr;
    if (!presenter->resize(width, height)) {
        reason = "the GL ES context refuses a surface of " + std::to_string(width) + " x " + std::to_string(height);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<GLDisplayContext>(new GLDisplayContext(std::move(presenter)));
}

GLDisplayContext::GLDisplayContext(std::unique_ptr<glimt::render::GLStagePresenter> presenter)
    : m_presenter(std::move(presenter))
{
}

// The two surface requests split on kVideoPlaneSurface: this one needs the flag, createSurface
// refuses it. The reason for a failed set-up is dropped, so a caller sees only null.
std::unique_ptr<GLES2VideoPlane> GLDisplayContext::createVideoPlane(
    uint32_t flags, int32_t width, int32_t height, GLES2VideoPlane::Locking locking)
{
    if (!(flags & kVideoPlaneSurface) || width <= 0 || height <= 0)
        return nullptr;
    std::string reason;
    return GLES2VideoPlane::create(m_presenter->context(), width, height, locking, reason);
}

std::unique_ptr<glimt::bitmap::Canvas> GLDisplayContext::createSurface(
    uint32_t flags, int32_t width, int32_t height, uint32_t format)
{
    if ((flags & kVideoPlaneSurface) || width <= 0 || height <= 0 || format > glimt::bitmap::kCanvasFormatPremultiplied32)
        return nullptr;
    // Canvases of format 555 go straight to memory, whatever the flags say.
    if (!(flags & glimt::bitmap::kCanvasFlagCpuSurface) && format != glimt::bitmap::kCanvasFormat555) {
        bool tooLarge = false;
        std::string reason;
        std::unique_ptr<glimt::render::GLES2TextureCanvas> canvas = glimt::render::GLES2TextureCanvas::createSurface(
            m_presenter->context(), width, height, format, flags, tooLarge, reason);
        if (canvas)
            return canvas;
        // A size beyond GL's limit ends the request here, while any other failure falls through to
        // the memory canvas.
        if (tooLarge)
            return nullptr;
    }
    return std::make_unique<glimt::bitmap::MemoryCanvas>(nullptr, width, height, format);
}

// The display keeps ownership of the painter it returns. A painter that cannot be created is
// refused for good, but a failure to get or set the target texture is not remembered, so the next
// call tries again.
glimt::render::GPUDrawingContext* GLDisplayContext::displayListPainter(int32_t width, int32_t height)
{
    if (m_painterRefused)
        return nullptr;
    if (!m_painter) {
        std::string reason;
        m_painter = glimt::render::GPUDrawingContext::create(m_presenter->context(), reason);
        if (!m_painter) {
            m_painterRefused = true;
            return nullptr;
        }
        m_painter->setShareGroup(m_presenter->shareGroup());
    }
    uint32_t texture = m_presenter->pictureTexture(width, height);
    if (!texture || !m_painter->setTarget(texture, width, height))
        return nullptr;
    return m_painter.get();
}

bool GLDisplayContext::compose(glimt::bitmap::Canvas& picture, uint32_t background, const Stage3DLayer& layer,
    const foundation::MATRIX& deviceMatrix, bool pictureInTexture, const VideoPlaneLayer* video)
{
    std::vector<glimt::render::SharedLayer> layers;
    // The stage video lies beneath the Stage3D.
    if (video && video->plane && !video->deviceRect.isEmpty() && !video->sourceRect.isEmpty()) {
        const foundation::SRECT& to = video->deviceRect;
        const foundation::SRECT& from = video->sourceRect;
        glimt::render::SharedLayer plane;
        plane.texture = video->plane->texture();
        plane.width = video->plane->planeWidth();
        plane.height = video->plane->planeHeight();
        plane.place = { to.xmin, to.xmax, to.ymin, to.ymax };
        plane.source = { from.xmin, from.xmax, from.ymin, from.ymax };
        // The order of this list is the stacking order, so the video has to be added before the
        // Stage3D's frame.
        layers.push_back(plane);
    }
    if (const Stage3DLayer::SharedFrame* frame = layer.shownSharedFrame()) {
        foundation::SRECT place = viewportToDeviceRect(deviceMatrix, layer.placement(), true);
        if (!place.isEmpty() && place.xmax > place.xmin && place.ymax > place.ymin)
            layers.push_back({ frame->renderbuffer, frame->width, frame->height, { place.xmin, place.xmax, place.ymin, place.ymax }, 0, {} });
    }
    glimt::render::DisplayLayout layout
        = glimt::render::computeDisplayLayout(width(), height(), m_fullScreen, m_fullScreenSource);
    glimt::render::StagePicture stage;
    if (pictureInTexture) {
        stage.width = picture.width();
        stage.height = picture.height();
        stage.inTexture = true;
        return m_presenter->present(stage, background, layers, layout);
    }
    // If the canvas has another format or does not lock, stage keeps no pixels and the frame is
    // still presented with its background and layers.
    bool locked = picture.format() == 2 && picture.lock(nullptr);
    if (locked && picture.getBits()) {
        stage.pixels = reinterpret_cast<const uint32_t*>(picture.getBits());
        stage.width = picture.width();
        stage.height = picture.height();
        // The presenter counts the row step in pixels: a row of 2560 bytes is 640 pixels apart.
        stage.rowPixels = size_t(picture.getRowBytes()) / 4;
    }
    bool presented = m_presenter->present(stage, background, layers, layout);
    // stage.pixels points into the canvas's own memory, so the lock is held until present has
    // returned.
    if (locked)
        picture.unlock(0);
    return presented;
}

} // namespace player
