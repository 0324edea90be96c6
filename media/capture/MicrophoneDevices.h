#pragma once

// The microphones of the process, found once and kept for its life: their cores are shared by
// every player, and each user (a MicrophoneInstance) holds its microphone's core too, so a core
// lives as long as the list or a user has it. The synthetic microphone when the configuration asks for it, else the system's
// recording devices (none when audio cannot start, as on a machine without a microphone).

#include "media/capture/CoreMicrophone.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {

class MicrophoneDevices {
public:
    static constexpr double kDefaultGain = 50;

    static MicrophoneDevices& instance();

    // Enumerates once (while nothing was found).
    void scan(bool syntheticMicrophone);
    int32_t count();
    // The core of the index, or null.
    std::shared_ptr<CoreMicrophone> find(int32_t index);
    // The names in index order.
    std::vector<std::string> names();
    // Stops every microphone for good (its index becomes -1) and forgets them all (tests; the
    // process's end). Cores no user holds are destroyed here; a user still holding one keeps a
    // stopped microphone that captures no more.
    void clear();

private:
    std::mutex m_lock;
    bool m_scanned { false };
    std::vector<std::shared_ptr<CoreMicrophone>> m_microphones;
};

} // namespace media
