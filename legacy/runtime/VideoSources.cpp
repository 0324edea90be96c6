#include "legacy/runtime/VideoSources.h"

#include <algorithm>

namespace legacy {

void VideoViewerList::add(const std::shared_ptr<VideoViewer>& viewer)
{
    if (!viewer || contains(viewer.get()))
        return;
    m_viewers.push_back(viewer);
}

void VideoViewerList::remove(const VideoViewer* viewer)
{
    std::erase_if(m_viewers, [viewer](const std::weak_ptr<VideoViewer>& listed) {
        std::shared_ptr<VideoViewer> alive = listed.lock();
        return !alive || alive.get() == viewer;
    });
}

bool VideoViewerList::contains(const VideoViewer* viewer) const
{
    return std::any_of(m_viewers.begin(), m_viewers.end(), [viewer](const std::weak_ptr<VideoViewer>& listed) {
        std::shared_ptr<VideoViewer> alive = listed.lock();
        return alive && alive.get() == viewer;
    });
}

bool VideoViewerList::empty() const
{
    return std::none_of(m_viewers.begin(), m_viewers.end(), [](const std::weak_ptr<VideoViewer>& listed) { return !listed.expired(); });
}

std::vector<std::shared_ptr<VideoViewer>> VideoViewerList::alive() const
{
    std::vector<std::shared_ptr<VideoViewer>> viewers;
    for (const std::weak_ptr<VideoViewer>& listed : m_viewers) {
        if (std::shared_ptr<VideoViewer> viewer = listed.lock())
            viewers.push_back(std::move(viewer));
    }
    return viewers;
}

} // namespace legacy
