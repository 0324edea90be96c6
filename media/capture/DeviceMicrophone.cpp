/*
 * Samples cross from the device's callback to a reading thread through one locked queue. open()
 * starts the device with a callback that feeds recorded(), which appends and signals, and read()
 * waits for a whole block and takes it off the front. close() destroys the device before it
 * empties the queue, and both open() and the destructor go through it.
 */
#include "media/capture/DeviceMicrophone.h"

#include "platform/audio/AudioDevice.h"

#include <chrono>

namespace media {

DeviceMicrophone::DeviceMicrophone(std::string deviceName)
    : m_deviceName(std::move(deviceName))
{
}

DeviceMicrophone::~DeviceMicrophone()
{
    close();
}

std::vector<std::string> DeviceMicrophone::deviceNames()
{
    return platform::audio::AudioDevice::captureDeviceNames();
}

bool DeviceMicrophone::open(int32_t sampleRate, int32_t blockSamples)
{
    close();
    if (blockSamples <= 0)
        return false;
    m_blockSamples = blockSamples;
    // Doubles from 256 until a callback covers a block, stopping at 4096: 1000 samples give 1024,
    // 5000 give 4096.
    int framesPerCallback = 256;
    while (framesPerCallback < blockSamples && framesPerCallback < 4096)
        framesPerCallback *= 2;
    m_device = platform::audio::AudioDevice::open(platform::audio::AudioDevice::Direction::Capture, sampleRate, 1,
        framesPerCallback, [this](int16_t* samples, size_t count) { recorded(samples, count); }, m_error, m_deviceName);
    if (!m_device) {
        platform::audio::AudioDevice::releaseThreadState();
        return false;
    }
    m_device->setPaused(false);
    return true;
}

void DeviceMicrophone::close()
{
    // Closing the device waits for its callback to return, so nothing queues afterwards.
    m_device.reset();
    platform::audio::AudioDevice::releaseThreadState();
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
}

// Runs in the device's callback. Past the limit the oldest samples go, so a slow reader loses old
// sound instead of falling ever further behind.
void DeviceMicrophone::recorded(const int16_t* samples, size_t count)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.insert(m_queue.end(), samples, samples + count);
        while (m_queue.size() > kMaxQueuedSamples)
            m_queue.pop_front();
    }
    m_arrived.notify_one();
}

bool DeviceMicrophone::isLost() const
{
    return m_device && m_device->isLost();
}

// Waits at most 20 ms. On false nothing is taken, so a partial block stays for the next call; with
// blocks of 441 and 1000 queued, 559 remain.
bool DeviceMicrophone::read(int16_t* destination)
{
    if (!m_device)
        return false;
    std::unique_lock<std::mutex> lock(m_lock);
    size_t block = size_t(m_blockSamples);
    if (!m_arrived.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_queue.size() >= block; }))
        return false;
    std::copy(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(block), destination);
    m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(block));
    return true;
}

} // namespace media
