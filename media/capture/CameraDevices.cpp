/*
 * Keeps the process's list of camera cores in step with the cameras an enumeration finds. An
 * enumeration yields names and open functions; scan turns them into cores while the list is empty,
 * and rescan merges them into the existing list. The public methods of the list share one lock
 * that is not recursive. The enumerator and the open functions run while it is held, so they must
 * not call back into the list.
 */
#include "media/capture/CameraDevices.h"

#include "media/capture/DeviceCamera.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/camera/VideoCaptureDevice.h"

#include <algorithm>

namespace media {

CameraDevices& CameraDevices::instance()
{
    static CameraDevices devices;
    return devices;
}

std::vector<CameraDevice> CameraDevices::enumerate(bool syntheticCamera)
{
    // A set enumerator decides alone; the synthetic camera flag is then ignored.
    if (m_enumerator)
        return m_enumerator();
    std::vector<CameraDevice> found;
    if (syntheticCamera) {
        found.push_back({ SyntheticCamera::kDefaultName, [](CoreCamera& core) { return std::make_unique<SyntheticCamera>(core); } });
        // The synthetic camera stands alone: no device node is opened when it is asked for.
        return found;
    }
    // Each node is opened to read its name (and closed again); a camera not already listed
    // opens it for good.
    for (const std::string& path : platform::camera::videoCaptureDevicePaths()) {
        std::unique_ptr<platform::camera::VideoCaptureDevice> probe = platform::camera::openVideoCaptureDevice(path);
        if (!probe)
            continue;
        // The path is captured by value because the function outlives this loop. The device may
        // have gone since the probe, in which case no platform half is made.
        found.push_back({ probe->name(), [path](CoreCamera& core) -> std::unique_ptr<PlatformCamera> {
                             std::unique_ptr<platform::camera::VideoCaptureDevice> device = platform::camera::openVideoCaptureDevice(path);
                             if (!device)
                                 return nullptr;
                             return std::make_unique<DeviceCamera>(core, std::move(device));
                         } });
    }
    return found;
}

void CameraDevices::scan(bool syntheticCamera)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // While no camera has been found the list stays empty, so each further call enumerates again.
    if (!m_cameras.empty())
        return;
    for (CameraDevice& device : enumerate(syntheticCamera)) {
        // The size before the insertion is the index, so names run "0", "1", "2".
        auto camera = std::make_shared<CoreCamera>(std::to_string(m_cameras.size()));
        camera->attachPlatform(device.open(*camera));
        m_cameras.push_back(std::move(camera));
    }
}

void CameraDevices::rescan(bool syntheticCamera)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::shared_ptr<CoreCamera>> old = std::move(m_cameras);
    // A moved-from vector has no guaranteed content; the indexes below need it empty to start at
    // 0.
    m_cameras.clear();
    for (CameraDevice& device : enumerate(syntheticCamera)) {
        std::string index = std::to_string(m_cameras.size());
        auto same = std::find_if(old.begin(), old.end(), [&](const std::shared_ptr<CoreCamera>& camera) {
            // Cores already taken over are null in the old list and are skipped, so two cameras of
            // the same name each get a core of their own, in list order.
            return camera && camera->platform() && camera->platform()->displayName() == device.name;
        });
        if (same != old.end()) {
            (*same)->rename(index);
            m_cameras.push_back(std::move(*same));
            continue;
        }
        auto camera = std::make_shared<CoreCamera>(index);
        camera->attachPlatform(device.open(*camera));
        m_cameras.push_back(std::move(camera));
    }
    // What is still set here matched no found camera.
    for (const std::shared_ptr<CoreCamera>& gone : old) {
        if (gone)
            gone->retire();
    }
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
    // A core whose device failed to open has no platform half and is listed under its index name.
    for (const std::shared_ptr<CoreCamera>& camera : m_cameras)
        names.push_back(camera->platform() ? camera->platform()->displayName() : camera->name());
    return names;
}

void CameraDevices::clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Dropping the list's reference would not stop a core that a user still holds, so it is
    // retired first.
    for (const std::shared_ptr<CoreCamera>& camera : m_cameras)
        camera->retire();
    m_cameras.clear();
}

void CameraDevices::setEnumerator(Enumerator enumerator)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_enumerator = std::move(enumerator);
}

} // namespace media
