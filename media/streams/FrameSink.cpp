/*
 * Steers a stream's pictures, surfaces and notices either to a 3D video texture or to the view's
 * hardware, depending on the mode that `setDisplay` stores. Texture and provider are held weakly
 * and locked afresh in each call that needs them, so one that has gone away reads as null. The GPU
 * renderer is a raw pointer owned by its provider: `gpuRenderer` caches it with a strong hold on
 * that provider, and the two are dropped together. A pending render state waits in a flag until
 * `pictureShown` finds a texture to tell.
 */
#include "media/streams/FrameSink.h"

namespace media {

bool FrameSink::setDisplay(const std::shared_ptr<VideoTextureSink>& texture, bool renderToStageVideo)
{
    bool textureMode = texture != nullptr;
    bool rebuild = textureMode != m_textureMode || renderToStageVideo != m_renderToStageVideo;
    // Read before the members below change, because `textureProvider` depends on both the mode and
    // the stored texture. Replacing one live texture by another with the same stage video setting
    // returns false: the decoders stay, and only the readable notices move across.
    std::shared_ptr<VideoTextureSink> old = textureProvider();
    m_textureMode = textureMode;
    m_renderToStageVideo = renderToStageVideo;
    m_texture = texture;
    m_renderStateDue = true;
    if (old != texture) {
        if (old && m_readable)
            old->setReadable(false);
        if (texture)
            texture->setReadable(m_readable);
    }
    return rebuild;
}

std::shared_ptr<VideoTextureSink> FrameSink::textureProvider() const
{
    // Texture mode can outlast its texture, so null here does not mean that the mode is off.
    return m_textureMode ? m_texture.lock() : nullptr;
}

void FrameSink::setReadable(bool readable)
{
    if (readable == m_readable)
        return;
    m_readable = readable;
    if (std::shared_ptr<VideoTextureSink> texture = textureProvider())
        texture->setReadable(readable);
}

void FrameSink::pictureCleared()
{
    if (std::shared_ptr<VideoTextureSink> texture = textureProvider())
        texture->pictureCleared();
}

void FrameSink::pictureShown(VideoRenderState state, uint32_t textureWidth, const char* codecDescription)
{
    std::shared_ptr<VideoTextureSink> texture = textureProvider();
    // Without a texture the due flag stays set, so the report is kept for the first picture that
    // does reach one.
    if (!texture)
        return;
    m_producedFrames = true;
    if (m_renderStateDue) {
        m_renderStateDue = false;
        texture->codecDescribed(codecDescription);
        texture->renderStateChanged(state, textureWidth);
    }
    texture->frameReady();
}

bool FrameSink::setCapabilityObject(const std::shared_ptr<HardwareSurfaceProvider>& provider)
{
    std::shared_ptr<HardwareSurfaceProvider> old = m_provider.lock();
    if (provider == old)
        return false;
    bool moved = old != nullptr;
    // Must come before the renderer pointer is cleared below, since `drainPool` also flushes that
    // renderer.
    if (moved)
        drainPool();
    m_provider = provider;
    m_renderer = nullptr;
    m_rendererProvider.reset();
    return moved;
}

void FrameSink::drainPool()
{
    m_pool.drain();
    if (m_renderer)
        m_renderer->flush();
}

GpuVideoRenderer* FrameSink::gpuRenderer()
{
    if (!m_renderToStageVideo)
        return nullptr;
    std::shared_ptr<HardwareSurfaceProvider> provider = m_provider.lock();
    if (!provider) {
        m_renderer = nullptr;
        m_rendererProvider.reset();
        return nullptr;
    }
    if (!m_renderer) {
        // A null answer is not cached, so the provider is asked again on the next call. Once a
        // renderer is found, the strong hold keeps its owner alive, and with it the pointer.
        m_renderer = provider->gpuRenderer();
        if (m_renderer)
            m_rendererProvider = std::move(provider);
    }
    return m_renderer;
}

VideoRenderContext FrameSink::renderContext()
{
    if (std::shared_ptr<VideoTextureSink> texture = textureProvider()) {
        if (VideoRenderContext own = texture->renderContext(); own.exists())
            return own;
    }
    if (std::shared_ptr<HardwareSurfaceProvider> provider = m_provider.lock()) {
        if (VideoRenderContext offered = provider->renderContext(); offered.exists())
            return offered;
    }
    if (GpuVideoRenderer* renderer = gpuRenderer())
        return renderer->renderContext();
    return {};
}

std::unique_ptr<HardwareSurface> FrameSink::surfaceOfKind(uint32_t kind, uint32_t width, uint32_t height)
{
    std::unique_ptr<HardwareSurface> surface;
    if (std::shared_ptr<HardwareSurfaceProvider> provider = m_provider.lock()) {
        // Drawn through the stage video plane, the GPU renderer's kind is tried first whatever
        // kind was asked for; the requested kind is only the fallback.
        if (m_renderToStageVideo)
            surface = provider->surfaceOfKind(kGpuRendererKind);
        if (!surface)
            surface = provider->surfaceOfKind(kind);
    }
    if (!surface) {
        if (GpuVideoRenderer* renderer = gpuRenderer())
            surface = renderer->surfaceOfKind(kind);
    }
    if (surface && !surface->prepare(width, height))
        surface.reset();
    return surface;
}

std::unique_ptr<HardwareSurface> FrameSink::createBitmapSurface(
    int32_t width, int32_t height, uint32_t format, uint32_t flags)
{
    std::shared_ptr<HardwareSurfaceProvider> provider = m_provider.lock();
    if (!provider)
        return nullptr;
    // With a provider of kind 7, flags 0x1000 give null here, while flags 0 go on to the provider.
    if (provider->surfaceKind() != kBitmapSurfaceKind && (flags & kBitmapSurfaceIfNativeFlag))
        return nullptr;
    std::unique_ptr<HardwareSurface> surface = provider->createBitmapSurface(width, height, format, flags);
    if (surface)
        m_producedFrames = true;
    return surface;
}

bool FrameSink::prepareHardwareFrame(uint32_t width, uint32_t height)
{
    m_producedFrames = true;
    if (m_textureMode) {
        std::shared_ptr<VideoTextureSink> texture = textureProvider();
        // In texture mode a missing texture or surface means false; the GPU renderer is not tried
        // instead.
        HardwareSurface* surface = texture ? texture->currentSurface(width, height) : nullptr;
        return surface && surface->prepare(width, height);
    }
    GpuVideoRenderer* renderer = gpuRenderer();
    return renderer && renderer->prepare(width, height);
}

std::shared_ptr<GpuFrameSource> FrameSink::gpuFrameSource(uint32_t kind, uint32_t codec)
{
    if (kind != kGpuRendererKind)
        return nullptr;
    if (std::shared_ptr<VideoTextureSink> texture = textureProvider()) {
        if (std::shared_ptr<GpuFrameSource> own = texture->gpuFrameSource())
            return own;
    }
    if (codec != kAnyCodec)
        return nullptr;
    std::shared_ptr<HardwareSurfaceProvider> provider = m_provider.lock();
    return provider ? provider->videoFrameSource() : nullptr;
}

void FrameSink::notifyRenderer(int32_t value)
{
    if (m_textureMode) {
        std::shared_ptr<VideoTextureSink> texture = textureProvider();
        // The texture's current surface: none is made for a notice.
        if (HardwareSurface* surface = texture ? texture->currentSurface(0, 0) : nullptr)
            surface->notify(value);
        return;
    }
    // Reads the cached pointer rather than calling `gpuRenderer`, so a notice never obtains a
    // renderer.
    if (m_renderToStageVideo && m_renderer)
        m_renderer->notify(value);
}

void FrameSink::reset()
{
    m_pool.drain();
    if (std::shared_ptr<VideoTextureSink> texture = textureProvider())
        texture->detachSurface();
    // The flush needs the pointer, and the pointer needs the provider held below, hence this
    // order.
    if (m_renderer)
        m_renderer->flush();
    m_renderer = nullptr;
    m_rendererProvider.reset();
    m_producedFrames = false;
}

} // namespace media
