#pragma once

// The cameras of the process: their cores are shared by every player, and each user (a script
// Camera object) holds its camera's core too, so a core lives as long as the list or a user has
// it. The list is enumerated on first use and again on request (a script's hardware scan): a
// camera found again keeps its core, with its settings, users and capture. The synthetic camera
// is listed when the configuration asks for it; device cameras are not enumerated yet, so
// without it there is no camera, as on a device without one.

#include "media/capture/CoreCamera.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {

// A camera an enumeration found: the name users see, and how to make its platform half for a
// core (called only for a camera not already listed).
struct CameraDevice {
    std::string name;
    std::function<std::unique_ptr<PlatformCamera>(CoreCamera&)> open;
};

class CameraDevices {
public:
    using Enumerator = std::function<std::vector<CameraDevice>()>;

    static CameraDevices& instance();

    // Enumerates once (while the list is empty): the synthetic camera first when asked for.
    void scan(bool syntheticCamera);
    // Enumerates again. Each camera found is matched with the first listed one of the same
    // display name: that one keeps its core (its settings, its users, its capture) and takes
    // the new index; a camera not matched gets a new core. A listed camera not found again went
    // away: it is retired (capture stopped for good, index "-1") and leaves the list, so that
    // a user still holding it keeps a stopped camera.
    void rescan(bool syntheticCamera);
    // The camera whose index name is the name, or null.
    std::shared_ptr<CoreCamera> find(const std::string& indexName);
    // The display names in index order.
    std::vector<std::string> names();
    // Stops every camera for good (its index name becomes "-1") and forgets them all (tests; the
    // process's end). Cores no user holds are destroyed here; a user still holding one keeps a
    // stopped camera that captures no more.
    void clear();
    // Tests: the cameras an enumeration finds in place of the system's; an empty one restores
    // the system's.
    void setEnumerator(Enumerator enumerator);

private:
    std::vector<CameraDevice> enumerate(bool syntheticCamera);

    std::mutex m_lock;
    std::vector<std::shared_ptr<CoreCamera>> m_cameras;
    Enumerator m_enumerator;
};

} // namespace media
