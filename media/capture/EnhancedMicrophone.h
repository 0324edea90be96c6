#pragma once

// The enhanced microphone mode of the process. Scripts ask for a microphone either plainly or
// "enhanced" (voice processing: the echo of what the speaker plays taken out); the mode follows
// the last request. Each microphone's input is wrapped in a selecting input: opened while the
// mode is on and the host provided a voice-processing input, it captures from that one shared
// input, else from the device's own. Only one microphone holds the shared input at a time: one
// that takes it from another leaves the other without input (lost, its instances unavailable).
// A change of mode starts a new generation: instances made before it are unavailable.

#include "media/capture/CoreMicrophone.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace media {

class SelectingMicrophoneInput;

class EnhancedMicrophoneManager {
public:
    using InputFactory = std::function<std::unique_ptr<PlatformMicrophoneInput>()>;

    static EnhancedMicrophoneManager& instance();

    // Stores the mode asked for; true when it changed, which starts a new generation.
    bool setEnhanced(bool enhanced);
    bool enhanced() const { return m_enhanced.load(); }
    // Grows with every change of mode.
    uint64_t generation() const { return m_generation.load(); }

    // The host's voice-processing input, made on first use; none (the default) leaves every
    // microphone on its device's input.
    void setSharedInputFactory(InputFactory factory);
    bool hasSharedInput();

    // The device's input wrapped so that it follows the mode when opened.
    std::unique_ptr<PlatformMicrophoneInput> selectingInput(std::unique_ptr<PlatformMicrophoneInput> deviceInput);

private:
    friend class SelectingMicrophoneInput;

    // Under the lock: the shared input for the holder, made on first use; the previous holder
    // loses it. Null when the host gave none.
    PlatformMicrophoneInput* takeSharedLocked(SelectingMicrophoneInput* holder);
    void releaseLocked(SelectingMicrophoneInput* holder);

    std::atomic<bool> m_enhanced { false };
    std::atomic<uint64_t> m_generation { 0 };
    std::mutex m_lock;
    InputFactory m_factory;
    std::unique_ptr<PlatformMicrophoneInput> m_shared;
    SelectingMicrophoneInput* m_holder { nullptr };
};

} // namespace media
