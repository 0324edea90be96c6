#pragma once

// A recording device of the system through SDL2's audio capture: the device's callback queues
// what it recorded, and reads hand the capture thread one whole block at a time.

#include "media/capture/CoreMicrophone.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::audio {
class AudioDevice;
}

namespace media {

class DeviceMicrophone final : public PlatformMicrophoneInput {
public:
    // The most recorded samples kept waiting for reads (about 3 s at 44.1 kHz); older ones go.
    static constexpr size_t kMaxQueuedSamples = 131072;

    explicit DeviceMicrophone(std::string deviceName);
    ~DeviceMicrophone() override;

    // The system's recording devices by name.
    static std::vector<std::string> deviceNames();

    bool open(int32_t sampleRate, int32_t blockSamples) override;
    void close() override;
    bool read(int16_t* destination) override;
    bool isLost() const override;
    const std::string& lastError() const { return m_error; }

private:
    void recorded(const int16_t* samples, size_t count);

    std::string m_deviceName;
    std::string m_error;
    std::unique_ptr<platform::audio::AudioDevice> m_device;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<int16_t> m_queue;
    int32_t m_blockSamples { 0 };
};

} // namespace media
