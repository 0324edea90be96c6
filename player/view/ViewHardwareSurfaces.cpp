#include "player/view/ViewHardwareSurfaces.h"

#include "player/core/CorePlayer.h"
#include "player/view/GLDisplayContext.h"
#include "player/view/View.h"

namespace player {

GLDisplayContext* mainGLDisplay(CorePlayer& player)
{
    const std::vector<View*>& views = player.views();
    if (views.empty() || !views.front())
        return nullptr;
    return views.front()->glDisplay();
}

GLDisplayContext* ViewGpuVideoRenderer::display() const
{
    return mainGLDisplay(m_player);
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
    return width && height && display();
}

void ViewGpuVideoRenderer::flush()
{
    if (GLDisplayContext* gl = display())
        gl->synchronizeContext();
}

media::GpuVideoRenderer* ViewHardwareSurfaces::gpuRenderer()
{
    return mainGLDisplay(m_player) ? &m_renderer : nullptr;
}

} // namespace player
