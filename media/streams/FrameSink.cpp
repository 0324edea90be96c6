#include "media/streams/FrameSink.h"

namespace media {

bool FrameSink::setDisplay(const std::shared_ptr<VideoTextureSink>& texture, bool renderToStageVideo)
{
    bool textureMode = texture != nullptr;
    bool rebuild = textureMode != m_textureMode || renderToStageVideo != m_renderToStageVideo;
    m_textureMode = textureMode;
    m_renderToStageVideo = renderToStageVideo;
    m_texture = texture;
    m_renderStateDue = true;
    return rebuild;
}

std::shared_ptr<VideoTextureSink> FrameSink::textureProvider() const
{
    return m_textureMode ? m_texture.lock() : nullptr;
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
