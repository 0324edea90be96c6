#pragma once

// The microphones of the process: their cores are shared by every player, and each user (a
// MicrophoneInstance) holds its microphone's core too, so a core lives as long as the list or a
// user has it. The list is enumerated on first use and again on request (a script's hardware
// scan): a microphone found again keeps its core, with its settings, instances and capture. The
// synthetic microphone when the configuration asks for it, else the system's recording devices
// (none when audio cannot start, as on a machine without a microphone).

#include "media/capture/CoreMicrophone.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {

// A microphone an enumeration found: its name, and how to make its input (called only for a
// microphone not already listed).
struct MicrophoneDevice {
    std::string name;
    std::function<std::unique_ptr<PlatformMicrophoneInput>()> open;
};

class MicrophoneDevices {
public:
    static constexpr double kDefaultGain = 50;
    using Enumerator = std::function<std::vector<MicrophoneDevice>()>;

    static MicrophoneDevices& instance();

    // Enumerates once (while nothing was found).
    void scan(bool syntheticMicrophone);
    // Enumerates again. Each microphone found is matched with the first listed one of the same
    // name whose input was not lost: that one keeps its core (its settings, its instances, its capture) and takes the
    // new index; one not matched gets a new core. A listed microphone not found again went
    // away: it is retired (capture stopped for good, index -1) and leaves the list, so that an
    // instance still holding it keeps a stopped microphone.
    void rescan(bool syntheticMicrophone);
    int32_t count();
    // The core of the index, or null.
    std::shared_ptr<CoreMicrophone> find(int32_t index);
    // The names in index order.
    std::vector<std::string> names();
    // Stops every microphone for good (its index becomes -1) and forgets them all (tests; the
    // process's end). Cores no user holds are destroyed here; a user still holding one keeps a
    // stopped microphone that captures no more.
    void clear();
    // Tests: the microphones an enumeration finds in place of the system's; an empty one
    // restores the system's.
    void setEnumerator(Enumerator enumerator);

private:
    std::vector<MicrophoneDevice> enumerate(bool syntheticMicrophone);
    void addLocked(MicrophoneDevice& device);

    std::mutex m_lock;
    bool m_scanned { false };
    std::vector<std::shared_ptr<CoreMicrophone>> m_microphones;
    Enumerator m_enumerator;
};

} // namespace media
