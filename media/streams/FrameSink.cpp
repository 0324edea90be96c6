#include "media/streams/FrameSink.h"

namespace media {

bool FrameSink::setDisplay(const std::shared_ptr<VideoTextureSink>& texture, bool renderToStageVideo)
{
    bool textureMode = texture != nullptr;
    bool rebuild = textureMode != m_textureMode || renderToStageVideo != m_renderToStageVideo;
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

void FrameSink::pictureShown(VideoRenderState state, uint32_t textureWidth)
{
    std::shared_ptr<VideoTextureSink> texture = textureProvider();
    if (!texture)
        return;
    m_producedFrames = true;
    if (m_renderStateDue) {
        m_renderStateDue = false;
        texture->renderStateChanged(state, textureWidth);
    }
    texture->frameReady();
}

void FrameSink::reset()
{
    if (std::shared_ptr<VideoTextureSink> texture = textureProvider())
        texture->detachSurface();
    m_producedFrames = false;
}

} // namespace media
