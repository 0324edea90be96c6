#pragma once

#include "host_ios/audio/EchoCanceller.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::audio {
class AudioDevice;
}

namespace hostios {

// The process's voice unit: one playback device and one capture device of mono 16-bit samples
// at the voice session's rate, with the echo canceller between them. The voice outputs attached
// to it are mixed into what it plays, which is also the canceller's far end; what it records is
// cleaned of that echo and handed to the one attached input. A device opens with its first
// user and closes with its last.
class VoiceUnit {
public:
    static constexpr int kSampleRate = 16000;
    // 16 ms a callback, also the canceller's frame.
    static constexpr int kFramesPerCallback = 256;
    // The longest echo the canceller takes out: a quarter of a second.
    static constexpr int kEchoTailSamples = kSampleRate / 4;

    // Adds this output's next frames into mono (frames samples at the unit's rate).
    using Render = std::function<void(int16_t* mono, size_t frames)>;
    // Takes frames of cleaned mono capture.
    using Capture = std::function<void(const int16_t* mono, size_t frames)>;

    static VoiceUnit& shared();
    VoiceUnit();
    ~VoiceUnit();

    // False with the device's message when no playback device opens.
    bool addOutput(const void* owner, Render, std::string& error);
    // Once it returns, the owner's render is not running and will not run again.
    void removeOutput(const void* owner);
    // One input at a time: a new owner replaces the previous one. False with the device's
    // message when no capture device opens.
    bool setInput(const void* owner, Capture, std::string& error);
    void removeInput(const void* owner);

    // Whether a device went away (unplugged, its server gone) while in use: it plays or
    // records nothing more until recoverLostDevices replaces it. Asked by the frame tick.
    bool needsRecovery() const;
    // Main thread: each lost device is closed and the default device of its direction opened
    // in its place, the outputs and the input staying attached; the echo canceller learns
    // the new path afresh. A device that cannot be opened stays lost, for a later call.
    // False while a device is still lost.
    bool recoverLostDevices();

    bool isPlaying() const { return m_playback != nullptr; }
    bool isCapturing() const { return m_capture != nullptr; }
    size_t outputCount() const;

private:
    std::unique_ptr<platform::audio::AudioDevice> openPlayback(std::string& error);
    std::unique_ptr<platform::audio::AudioDevice> openCapture(std::string& error);
    void play(int16_t* samples, size_t count);
    void record(int16_t* samples, size_t count);

    mutable std::mutex m_outputLock;
    std::vector<std::pair<const void*, Render>> m_outputs;
    std::mutex m_inputLock;
    const void* m_inputOwner { nullptr };
    Capture m_input;
    EchoCanceller m_echo;
    std::atomic<bool> m_cancelling { false };
    std::vector<int16_t> m_cleaned;
    std::unique_ptr<platform::audio::AudioDevice> m_playback;
    std::unique_ptr<platform::audio::AudioDevice> m_capture;
    // A lost device found no replacement yet: its users stay attached for the next one.
    bool m_playbackWanted { false };
    bool m_captureWanted { false };
};

} // namespace hostios
