#pragma once

// The hardware surfaces, render context and GPU video renderer the player's views offer a
// stream's frame sink (`media::HardwareSurfaceProvider`). This platform's hardware decoder slot
// (H.264 on libavcodec) hands its pictures over in memory: the provider reports no surface kind
// and makes no surfaces, has no render context of its own and no video frame source (a GPU
// frame source of any codec: the frame sink then has none for the stream). On a GL display the GPU video
// renderer draws with the display's GL context (kind 7); it lends the decoders no surfaces.
// A provider serves one view, the capability object of the streams it shows: the player's main
// view, or a view named at its making. The view is looked up among the player's views at each
// call, so that a view or display that goes leaves nothing dangling. Main thread.

#include "media/streams/FrameSink.h"
#include "movie/display/VideoSurfaces.h"

#include <memory>

namespace movie {
class SObject;
}

namespace player {

class CorePlayer;
class GLDisplayContext;
class View;

// The view a provider serves: the one named while the player still has it (none once it went),
// else, with none named, the player's main view.
View* servedView(CorePlayer& player, const View* named);
// The first of the player's views that draws the node's display list; null when none does (a
// node on no list included).
View* viewShowing(CorePlayer& player, const movie::SObject& node);

class ViewGpuVideoRenderer final : public media::GpuVideoRenderer {
public:
    explicit ViewGpuVideoRenderer(CorePlayer& player, const View* view = nullptr)
        : m_player(player)
        , m_view(view)
    {
    }
    // The view's GL context, of kind 7; none once the view has no GL display.
    media::VideoRenderContext renderContext() const override;
    std::unique_ptr<media::HardwareSurface> surfaceOfKind(uint32_t) override { return nullptr; }
    // True while the view has a GL display and the size is not empty.
    bool prepare(uint32_t width, uint32_t height) override;
    void notify(int32_t) override { }
    // The display's GL work is done when it returns.
    void flush() override;

private:
    GLDisplayContext* display() const;

    CorePlayer& m_player;
    const View* m_view;
};

class ViewHardwareSurfaces final : public media::HardwareSurfaceProvider {
public:
    // Serves the view named, or the player's main view when none is.
    explicit ViewHardwareSurfaces(CorePlayer& player, const View* view = nullptr)
        : m_player(player)
        , m_view(view)
        , m_renderer(player, view)
    {
    }
    // The view named at its making; null for the player's main view.
    const View* namedView() const { return m_view; }
    uint32_t surfaceKind() const override { return media::kNoSurfaceKind; }
    std::unique_ptr<media::HardwareSurface> surfaceOfKind(uint32_t) override { return nullptr; }
    media::VideoRenderContext renderContext() const override { return {}; }
    std::shared_ptr<media::GpuFrameSource> videoFrameSource() override { return nullptr; }
    // The renderer while the view draws through GL; null otherwise.
    media::GpuVideoRenderer* gpuRenderer() override;
    // The view's bitmap surface (`View::createBitmapSurface`: a texture canvas on a GL
    // display without the CPU-surface flag, else memory), kept while the surface is.
    std::unique_ptr<media::HardwareSurface> createBitmapSurface(
        int32_t width, int32_t height, uint32_t format, uint32_t flags) override;

private:
    CorePlayer& m_player;
    const View* m_view;
    ViewGpuVideoRenderer m_renderer;
};

// What the main view offers a frame source of embedded video (`movie::VideoSurfaceDisplay`): in
// the GPU render modes on a GL display, texture sinks that convert 4:2:0 pictures without alpha
// into a plane of the display in GL, the node's bitmap then sampling the plane (its deferred
// pixels); the display context makes no surface sinks on this platform.
class ViewVideoSurfaces final : public movie::VideoSurfaceDisplay {
public:
    explicit ViewVideoSurfaces(CorePlayer& player)
        : m_player(player)
    {
    }
    bool gpuMode() const override;
    // Null off the GPU mode, and for pictures with alpha.
    std::unique_ptr<movie::GpuFrameSink> createTextureSink(int32_t width, int32_t height, uint32_t flags) override;
    std::unique_ptr<movie::GpuFrameSink> createSurfaceSink(int32_t, int32_t, uint32_t) override { return nullptr; }

private:
    CorePlayer& m_player;
};

// The player's main view's GL display, or null.
GLDisplayContext* mainGLDisplay(CorePlayer& player);

} // namespace player
