#include "media/capture/MicrophoneDevices.h"

#include "media/capture/DeviceMicrophone.h"
#include "media/capture/SyntheticMicrophone.h"

namespace media {

MicrophoneDevices& MicrophoneDevices::instance()
{
    static MicrophoneDevices devices;
    return devices;
}

void MicrophoneDevices::scan(bool syntheticMicrophone)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_scanned)
        return;
    m_scanned = true;
    if (syntheticMicrophone) {
        auto core = std::make_shared<CoreMicrophone>(0, "Synthetic microphone", kDefaultGain, false);
        core->attachInput(std::make_unique<SyntheticMicrophone>());
        m_microphones.push_back(std::move(core));
        return;
    }
    for (const std::string& name : DeviceMicrophone::deviceNames()) {
        auto core = std::make_shared<CoreMicrophone>(int32_t(m_microphones.size()), name, kDefaultGain, false);
        core->attachInput(std::make_unique<DeviceMicrophone>(name));
        m_microphones.push_back(std::move(core));
    }
}

int32_t MicrophoneDevices::count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int32_t(m_microphones.size());
}

std::shared_ptr<CoreMicrophone> MicrophoneDevices::find(int32_t index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (index < 0 || size_t(index) >= m_microphones.size())
        return nullptr;
    return m_microphones[size_t(index)];
}

std::vector<std::string> MicrophoneDevices::names()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> names;
    for (const std::shared_ptr<CoreMicrophone>& microphone : m_microphones)
        names.push_back(microphone->name());
    return names;
}

void MicrophoneDevices::clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::shared_ptr<CoreMicrophone>& microphone : m_microphones)
        microphone->retire();
    m_microphones.clear();
    m_scanned = false;
}

} // namespace media
