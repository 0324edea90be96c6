/*
 * Keeps the process's list of microphones, in which a microphone's index is its position. scan()
 * fills the list once, and rescan() matches it against the devices present now, keeping the
 * objects of those still there. Both get name and opener pairs from enumerate() and build new
 * entries through addLocked(). One lock guards the list, and it is held while devices are
 * enumerated and opened.
 */
#include "media/capture/MicrophoneDevices.h"

#include "media/capture/DeviceMicrophone.h"
#include "media/capture/EnhancedMicrophone.h"
#include "media/capture/SyntheticMicrophone.h"

#include <algorithm>

namespace media {

MicrophoneDevices& MicrophoneDevices::instance()
{
    static MicrophoneDevices devices;
    return devices;
}

std::vector<MicrophoneDevice> MicrophoneDevices::enumerate(bool syntheticMicrophone)
{
    // An enumerator that was set replaces both the synthetic and the system devices. It runs with
    // the lock held, so it must not call back into the methods that take it.
    if (m_enumerator)
        return m_enumerator();
    std::vector<MicrophoneDevice> found;
    if (syntheticMicrophone) {
        found.push_back({ SyntheticMicrophone::kDefaultName, [] { return std::make_unique<SyntheticMicrophone>(); } });
        return found;
    }
    for (const std::string& name : DeviceMicrophone::deviceNames())
        found.push_back({ name, [name] { return std::make_unique<DeviceMicrophone>(name); } });
    return found;
}

void MicrophoneDevices::addLocked(MicrophoneDevice& device)
{
    // The index is the size before the push, which is the position the new microphone gets.
    auto core = std::make_shared<CoreMicrophone>(int32_t(m_microphones.size()), device.name, kDefaultGain, false);
    // The input follows the enhanced mode when it opens.
    core->attachInput(EnhancedMicrophoneManager::instance().selectingInput(device.open()));
    m_microphones.push_back(std::move(core));
}

void MicrophoneDevices::scan(bool syntheticMicrophone)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_scanned)
        return;
    m_scanned = true;
    for (MicrophoneDevice& device : enumerate(syntheticMicrophone))
        addLocked(device);
}

void MicrophoneDevices::rescan(bool syntheticMicrophone)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_scanned = true;
    std::vector<std::shared_ptr<CoreMicrophone>> old = std::move(m_microphones);
    // A moved-from vector has no promised content, so it is emptied explicitly: the indices below
    // count from its size.
    m_microphones.clear();
    for (MicrophoneDevice& device : enumerate(syntheticMicrophone)) {
        // A match is moved out of the old list and leaves a null there, hence the null test. Two
        // devices of one name therefore pair with two different old microphones. A lost microphone
        // never matches, so its device gets a new object and the old one is retired below.
        auto same = std::find_if(old.begin(), old.end(),
            [&](const std::shared_ptr<CoreMicrophone>& microphone) { return microphone && !microphone->lost() && microphone->name() == device.name; });
        if (same == old.end()) {
            addLocked(device);
            continue;
        }
        (*same)->setIndex(int32_t(m_microphones.size()));
        m_microphones.push_back(std::move(*same));
    }
    // What is still in the old list was not matched: its device is gone, or the microphone was
    // lost.
    for (const std::shared_ptr<CoreMicrophone>& gone : old) {
        if (gone)
            gone->retire();
    }
}

int32_t MicrophoneDevices::count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int32_t(m_microphones.size());
}

// The caller shares ownership, so the microphone outlives its removal by a later rescan() or
// clear(), though it may be retired by then.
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
    // Lets the next scan() enumerate again; otherwise it would return at once and leave the list
    // empty.
    m_scanned = false;
}

void MicrophoneDevices::setEnumerator(Enumerator enumerator)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_enumerator = std::move(enumerator);
}

} // namespace media
