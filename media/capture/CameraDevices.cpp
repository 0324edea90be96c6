#include "media/capture/CameraDevices.h"

#include "media/capture/SyntheticCamera.h"

namespace media {

CameraDevices& CameraDevices::instance()
{
    static CameraDevices devices;
    return devices;
}

void CameraDevices::scan(bool syntheticCamera)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_cameras.empty() || !syntheticCamera)
        return;
    auto camera = std::make_shared<CoreCamera>(std::to_string(m_cameras.size()));
    camera->attachPlatform(std::make_unique<SyntheticCamera>(*camera));
    m_cameras.push_back(std::move(camera));
}

std::shared_ptr<CoreCamera> CameraDevices::find(const std::string& indexName)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::shared_ptr<CoreCamera>& camera : m_cameras) {
        if (camera->name() == indexName)
            return camera;
    }
    return nullptr;
}

std::vector<std::string> CameraDevices::names()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> names;
    for (const std::shared_ptr<CoreCamera>& camera : m_cameras)
        names.push_back(camera->platform() ? camera->platform()->displayName() : camera->name());
    return names;
}

void CameraDevices::clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::shared_ptr<CoreCamera>& camera : m_cameras)
        camera->retire();
    m_cameras.clear();
}

} // namespace media
