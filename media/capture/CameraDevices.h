#pragma once

// The cameras of the process, found once and kept for its life: their cores are shared by every
// player, and each user (a script Camera object) holds its camera's core too, so a core lives
// as long as the list or a user has it. Only the synthetic camera exists so far, when the configuration asks for it; device
// cameras are not enumerated yet, so without it there is no camera, as on a device without one.

#include "media/capture/CoreCamera.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {

class CameraDevices {
public:
    static CameraDevices& instance();

    // Enumerates once (while the list is empty): the synthetic camera first when asked for.
    void scan(bool syntheticCamera);
    // The camera whose index name is the name, or null.
    std::shared_ptr<CoreCamera> find(const std::string& indexName);
    // The display names in index order.
    std::vector<std::string> names();
    // Stops every camera for good (its index name becomes "-1") and forgets them all (tests; the
    // process's end). Cores no user holds are destroyed here; a user still holding one keeps a
    // stopped camera that captures no more.
    void clear();

private:
    std::mutex m_lock;
    std::vector<std::shared_ptr<CoreCamera>> m_cameras;
};

} // namespace media
