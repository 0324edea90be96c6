#include "player/view/SoftwareDisplayList.h"

#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "player/library/text/StageTextInput.h"
#include "player/view/GLDisplayContext.h"

#include <utility>

namespace player {

namespace {

bool sameMatrix(const foundation::MATRIX& a, const foundation::MATRIX& b)
{
    return a.tx == b.tx && a.ty == b.ty && a.getA() == b.getA() && a.getB() == b.getB() && a.getC() == b.getC()
        && a.getD() == b.getD();
}

} // namespace

SoftwareDisplayList::SoftwareDisplayList(movie::DisplayPlayer& display)
    : m_display(display)
{
    m_display.setRenderUnderlay(this);
    m_display.setRenderOverlay(this);
}

SoftwareDisplayList::~SoftwareDisplayList()
{
    if (m_display.renderUnderlay() == this)
        m_display.setRenderUnderlay(nullptr);
    if (m_display.renderOverlay() == this)
        m_display.setRenderOverlay(nullptr);
}

bool SoftwareDisplayList::showsDisplayList(const movie::DisplayList& list) const
{
    return &list.player() == &m_display;
}

GLDisplayContext* SoftwareDisplayList::glDisplay() const
{
    if (!m_target || !m_target->gpuRenderInterface())
        return nullptr;
    return dynamic_cast<GLDisplayContext*>(m_target);
}

bool SoftwareDisplayList::composesInGL() const
{
    GLDisplayContext* display = glDisplay();
    glimt::render::DisplayRenderer* renderer = m_display.renderer();
    glimt::bitmap::Canvas* canvas = renderer ? renderer->surface().canvas() : nullptr;
    return display && canvas && display->width() == canvas->width() && display->height() == canvas->height();
}

bool SoftwareDisplayList::presentThroughGL(
    glimt::bitmap::Canvas& picture, uint32_t background, std::vector<uint8_t>& rgba, bool pictureInTexture)
{
    GLDisplayContext* display = glDisplay();
    if (!display || !m_view)
        return false;
    // Reading the matrix records it as placed: only the StageVideos' placement may do that.
    foundation::MATRIX placed = m_placedMatrix;
    foundation::MATRIX device = deviceMatrix();
    m_placedMatrix = placed;
    GLDisplayContext::VideoPlaneLayer video;
    video.plane = composesInGL() ? m_view->frontVideoPlane(display->shareGroup(), video.deviceRect, video.sourceRect)
                                 : nullptr;
    return display->compose(picture, background, m_view->stage3DLayer(), device, pictureInTexture, &video)
        && display->readPixels(rgba);
}

void SoftwareDisplayList::overlayFrames(std::vector<Frame>& frames)
{
    if (m_view)
        stageTextOverlayFrames(*m_view, deviceMatrix(), frames);
}

std::vector<foundation::SRECT> SoftwareDisplayList::takeRepaintRects()
{
    return std::exchange(m_repaintRects, {});
}

void SoftwareDisplayList::addRepaintRect(const foundation::SRECT& rect)
{
    // At most four: a fifth joins the last.
    if (m_repaintRects.size() < 4)
        m_repaintRects.push_back(rect);
    else
        m_repaintRects.back() = foundation::rectUnion(m_repaintRects.back(), rect);
}

void SoftwareDisplayList::invalidateAll()
{
    glimt::render::DisplayRenderer* renderer = m_display.renderer();
    if (!renderer)
        return;
    renderer->invalidateAll();
    m_repaintRects.clear();
    if (glimt::render::RenderSurface* surface = &renderer->surface(); surface->canvas())
        addRepaintRect({ 0, surface->canvas()->width(), 0, surface->canvas()->height() });
}

void SoftwareDisplayList::invalidateRect(const foundation::SRECT& rect)
{
    glimt::render::DisplayRenderer* renderer = m_display.renderer();
    if (!renderer || rect.isEmpty() || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin)
        return;
    renderer->invalidateDeviceRect(rect);
    addRepaintRect(rect);
}

foundation::MATRIX SoftwareDisplayList::deviceMatrix() const
{
    glimt::render::DisplayRenderer* renderer = m_display.renderer();
    foundation::MATRIX device = ViewDisplayList::stagePixelDevice();
    if (renderer) {
        // Twips to sub-pixels, and sub-pixels to device pixels.
        const foundation::MATRIX& stage = renderer->stageMatrix();
        double factor = renderer->antialiasFactor();
        device = {};
        device.format = 1;
        device.setComponents(stage.tx / factor, stage.ty / factor, stage.getA() / factor, stage.getB() / factor,
            stage.getC() / factor, stage.getD() / factor);
    }
    m_placedMatrix = device;
    return device;
}

void SoftwareDisplayList::underlayFrames(std::vector<Frame>& frames)
{
    if (!m_view)
        return;
    addVideoFrame(frames);
    Stage3DLayer& layer = m_view->stage3DLayer();
    glimt::bitmap::SBitmapCore* frame = layer.shownFrame();
    // A frame composed in GL has the GL frame placed beneath the picture there.
    if (!frame && !composesInGL())
        frame = copySharedFrame(layer);
    if (!frame)
        return;
    // Only the StageVideos' placement records the matrix as placed.
    foundation::MATRIX placed = m_placedMatrix;
    frames.push_back({ frame, viewportToDeviceRect(deviceMatrix(), layer.placement(), true) });
    m_placedMatrix = placed;
}

glimt::bitmap::SBitmapCore* SoftwareDisplayList::copySharedFrame(const Stage3DLayer& layer)
{
    const Stage3DLayer::SharedFrame* shared = layer.shownSharedFrame();
    GLDisplayContext* display = glDisplay();
    if (!shared || !display)
        return nullptr;
    if (!m_sharedFrameCopy || m_sharedFrameCopy->getWidth() != shared->width
        || m_sharedFrameCopy->getHeight() != shared->height) {
        auto copy = std::make_unique<glimt::bitmap::SBitmapCore>();
        if (!copy->allocBits(glimt::bitmap::kBitmapFormat32, shared->width, shared->height, nullptr, false, true))
            return nullptr;
        copy->hasAlpha = false;
        m_sharedFrameCopy = std::move(copy);
    }
    glimt::bitmap::SBitmapCore& copy = *m_sharedFrameCopy;
    copy.lockBits(true);
    bool read = copy.getBits()
        && display->readSharedFrame(*shared, reinterpret_cast<uint32_t*>(copy.getBits()), size_t(copy.rowBytes()) / 4);
    copy.unlockBits();
    if (!read)
        return nullptr;
    // A cached copy of the old pixels is stale now.
    if (glimt::bitmap::BitmapTexture* texture = copy.texture())
        texture->markStale();
    copy.borderAnalysed = false;
    return &copy;
}

void SoftwareDisplayList::addVideoFrame(std::vector<Frame>& frames)
{
    // Only a view with StageVideos places them again (and reads the matrix when it does). The
    // host set the new matrix before this render: the StageVideos are placed by it now, so that
    // this frame does not draw the video where the old matrix put it.
    if (m_view->stageVideoCount() > 0) {
        // Reading the matrix records it as placed: the placement below reads it again.
        foundation::MATRIX placed = m_placedMatrix;
        bool moved = !sameMatrix(deviceMatrix(), placed);
        m_placedMatrix = placed;
        if (moved) {
            m_view->markVideoChanged();
            m_view->attachStageVideos();
        }
    }
    foundation::SRECT part = foundation::SRECT::empty();
    foundation::SRECT deviceRect = foundation::SRECT::empty();
    // A picture in a GPU plane of the display is composited beneath the picture there.
    if (GLDisplayContext* display = composesInGL() ? glDisplay() : nullptr;
        display && m_view->frontVideoPlane(display->shareGroup(), deviceRect, part))
        return;
    glimt::bitmap::SBitmapCore* frame = m_view->frontVideoFrame(deviceRect, &part);
    if (frame)
        frame = m_crop.of(*frame, part);
    if (frame)
        frames.push_back({ frame, deviceRect });
}

} // namespace player
