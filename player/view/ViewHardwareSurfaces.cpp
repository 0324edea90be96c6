/*
 * Finds what the player's views can lend to video decoding: texture sinks, bitmap surfaces and a
 * renderer on the display's GL context. A request first picks a view from the player's current
 * list, then asks that view for its GL display, pictures or canvas. A step that finds nothing ends
 * the request with null, false or an empty context, so callers must test the result. The sinks and
 * surfaces handed out own their pictures or canvas, while views and displays are borrowed for one
 * call.
 */
#include "player/view/ViewHardwareSurfaces.h"

#include "bitmap/Canvas.h"
#include "codecs/video/VideoCodecHandle.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/view/GLDisplayContext.h"
#include "player/view/GLES2VideoSink.h"
#include "player/view/View.h"

namespace player {

namespace {

// The main view is whichever stands first in the player's list, so it changes when that list is
// reordered or its front view goes.
View* mainView(CorePlayer& player)
{
    const std::vector<View*>& views = player.views();
    return views.empty() ? nullptr : views.front();
}

// Pictures of one size converted into a plane of the display in GL.
class GLTextureSink final : public movie::GpuFrameSink {
public:
    GLTextureSink(std::unique_ptr<GLES2VideoPictures> pictures, int32_t width, int32_t height)
        : m_pictures(std::move(pictures))
        , m_width(width)
        , m_height(height)
    {
    }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    bool takesAlpha() const override { return false; }
    bool staysForReuse() const override { return true; }
    bool deliver(const glimt::video::VideoCodecHandle& picture, glimt::bitmap::SBitmapCore& bitmap) override
    {
        // The size is compared first, so a picture of another size is refused before any GL work;
        // a stream that changes size needs a new sink.
        return picture.width == m_width && picture.height == m_height && m_pictures->show(picture, bitmap);
    }

private:
    std::unique_ptr<GLES2VideoPictures> m_pictures;
    int32_t m_width;
    int32_t m_height;
};

// A bitmap surface of the view a decoder draws into: ready for pictures of its own size.
class ViewBitmapSurface final : public media::HardwareSurface {
public:
    explicit ViewBitmapSurface(std::unique_ptr<glimt::bitmap::Canvas> canvas)
        : m_canvas(std::move(canvas))
    {
    }
    bool prepare(uint32_t width, uint32_t height) override
    {
        // Both sides are compared as 64-bit values: a width of 0xFFFFFFFF stays 4294967295 instead
        // of turning into -1. The canvas is not resized, so a mismatch means another surface must
        // be made.
        return int64_t(width) == m_canvas->width() && int64_t(height) == m_canvas->height();
    }

private:
    std::unique_ptr<glimt::bitmap::Canvas> m_canvas;
};

} // namespace

View* servedView(CorePlayer& player, const View* named)
{
    if (!named)
        return mainView(player);
    // The named pointer is compared by address and not dereferenced, so it may outlive its view.
    for (View* view : player.views()) {
        if (view == named)
            return view;
    }
    return nullptr;
}

View* viewShowing(CorePlayer& player, const movie::SObject& node)
{
    movie::DisplayList* list = node.displayList();
    if (!list)
        return nullptr;
    for (View* view : player.views()) {
        if (view->showsDisplayList(*list))
            return view;
    }
    return nullptr;
}

GLDisplayContext* mainGLDisplay(CorePlayer& player)
{
    View* view = mainView(player);
    return view ? view->glDisplay() : nullptr;
}

bool ViewVideoSurfaces::gpuMode() const
{
    View* view = mainView(m_player);
    return view && view->drawsVideoThroughGL();
}

std::unique_ptr<movie::GpuFrameSink> ViewVideoSurfaces::createTextureSink(int32_t width, int32_t height, uint32_t flags)
{
    // Keeps the bits of the alpha flag set that the plain video flag set lacks, so flags common to
    // both do not count as a request for alpha.
    constexpr uint32_t kAlphaBit = movie::kVideoSinkAlphaFlags & ~movie::kVideoSinkFlags;
    View* view = mainView(m_player);
    if (!view || !gpuMode() || (flags & kAlphaBit) || width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<GLES2VideoPictures> pictures = view->createVideoPictures();
    if (!pictures)
        return nullptr;
    return std::make_unique<GLTextureSink>(std::move(pictures), width, height);
}

GLDisplayContext* ViewGpuVideoRenderer::display() const
{
    View* view = servedView(m_player, m_view);
    return view ? view->glDisplay() : nullptr;
}

media::VideoRenderContext ViewGpuVideoRenderer::renderContext() const
{
    GLDisplayContext* gl = display();
    if (!gl)
        return {};
    return { media::kGpuRendererKind, gl->sharedGLContext() };
}

bool ViewGpuVideoRenderer::prepare(uint32_t width, uint32_t height)
{
    // Reserves nothing: it tests the size and looks the display up again, so the answer can change
    // from one call to the next.
    return width && height && display();
}

void ViewGpuVideoRenderer::flush()
{
    if (GLDisplayContext* gl = display())
        gl->synchronizeContext();
}

std::unique_ptr<media::HardwareSurface> ViewHardwareSurfaces::createBitmapSurface(
    int32_t width, int32_t height, uint32_t format, uint32_t flags)
{
    View* view = servedView(m_player, m_view);
    std::unique_ptr<glimt::bitmap::Canvas> canvas = view ? view->createBitmapSurface(width, height, format, flags) : nullptr;
    if (!canvas)
        return nullptr;
    return std::make_unique<ViewBitmapSurface>(std::move(canvas));
}

media::GpuVideoRenderer* ViewHardwareSurfaces::gpuRenderer()
{
    View* view = servedView(m_player, m_view);
    // The pointer is to a member of this provider, so the caller must not delete it or use it
    // after the provider. The renderer was made with the same player and view, and therefore finds
    // the same display.
    return view && view->glDisplay() ? &m_renderer : nullptr;
}

} // namespace player
