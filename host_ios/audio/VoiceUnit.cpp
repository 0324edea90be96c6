/*
 * Mixes the attached outputs into the playback device and passes cleaned recordings to the
 * attached input. The playback callback runs play(), which renders the outputs and feeds the
 * result to the canceller; the capture callback runs record(), which takes the echo out and calls
 * the input. Each callback holds its own list's lock while it calls users, so devices are closed
 * only with that lock released.
 */
#include "host_ios/audio/VoiceUnit.h"

#include "platform/audio/AudioDevice.h"

#include <algorithm>
#include <cstring>

namespace hostios {

using platform::audio::AudioDevice;

VoiceUnit& VoiceUnit::shared()
{
    static VoiceUnit unit;
    return unit;
}

VoiceUnit::VoiceUnit()
    : m_echo(kSampleRate, kFramesPerCallback, kEchoTailSamples)
{
}

VoiceUnit::~VoiceUnit()
{
    // Closing waits for callbacks, so none still runs when the canceller, locks and callables they
    // use are destroyed.
    m_capture.reset();
    m_playback.reset();
}

size_t VoiceUnit::outputCount() const
{
    std::lock_guard<std::mutex> guard(m_outputLock);
    return m_outputs.size();
}

std::unique_ptr<AudioDevice> VoiceUnit::openPlayback(std::string& error)
{
    std::unique_ptr<AudioDevice> device = AudioDevice::open(AudioDevice::Direction::Playback, kSampleRate, 1,
        kFramesPerCallback, [this](int16_t* samples, size_t count) { play(samples, count); }, error);
    if (device)
        device->setPaused(false);
    return device;
}

std::unique_ptr<AudioDevice> VoiceUnit::openCapture(std::string& error)
{
    // A new recording path learns its echo afresh.
    m_echo.reset();
    std::unique_ptr<AudioDevice> device = AudioDevice::open(AudioDevice::Direction::Capture, kSampleRate, 1,
        kFramesPerCallback, [this](int16_t* samples, size_t count) { record(samples, count); }, error);
    if (device)
        device->setPaused(false);
    return device;
}

bool VoiceUnit::needsRecovery() const
{
    // The wanted flags cover a device already closed whose replacement failed to open: its pointer
    // is null, so isLost() can no longer tell.
    return m_playbackWanted || m_captureWanted || (m_playback && m_playback->isLost())
        || (m_capture && m_capture->isLost());
}

bool VoiceUnit::recoverLostDevices()
{
    std::string error;
    auto replace = [&](std::unique_ptr<AudioDevice>& device, bool& wanted,
                       std::unique_ptr<AudioDevice> (VoiceUnit::*open)(std::string&)) {
        // Closed before the new one opens: closing waits for the old device's callback.
        if (device && device->isLost()) {
            device.reset();
            wanted = true;
        }
        // A missing device that nobody wants stays closed; a failed open leaves wanted set, so the
        // next call tries again.
        if (!device && wanted)
            device = (this->*open)(error);
        if (device)
            wanted = false;
    };
    // The far end stops feeding the canceller while the recording path changes.
    if (m_capture && m_capture->isLost())
        m_cancelling.store(false);
    replace(m_playback, m_playbackWanted, &VoiceUnit::openPlayback);
    replace(m_capture, m_captureWanted, &VoiceUnit::openCapture);
    if (m_capture)
        m_cancelling.store(true);
    return !needsRecovery();
}

bool VoiceUnit::addOutput(const void* owner, Render render, std::string& error)
{
    // The device opens before the output is attached, so a failure leaves nothing to undo;
    // callbacks in between play silence or the other outputs.
    if (!m_playback) {
        m_playback = openPlayback(error);
        if (!m_playback)
            return false;
        m_playbackWanted = false;
    }
    std::lock_guard<std::mutex> guard(m_outputLock);
    m_outputs.emplace_back(owner, std::move(render));
    return true;
}

void VoiceUnit::removeOutput(const void* owner)
{
    bool last;
    {
        // The playback callback holds this lock while it renders.
        std::lock_guard<std::mutex> guard(m_outputLock);
        m_outputs.erase(std::remove_if(m_outputs.begin(), m_outputs.end(),
                            [&](const std::pair<const void*, Render>& output) { return output.first == owner; }),
            m_outputs.end());
        // Read under the lock, but acted on after it is released.
        last = m_outputs.empty();
    }
    // Closed without the lock: closing waits for a callback that may be waiting for it.
    if (last) {
        m_playback.reset();
        m_playbackWanted = false;
    }
}

bool VoiceUnit::setInput(const void* owner, Capture capture, std::string& error)
{
    {
        // The input is stored before the device opens, so the first recorded frames already find
        // it. If a device is already recording, only the receiver changes.
        std::lock_guard<std::mutex> guard(m_inputLock);
        m_inputOwner = owner;
        m_input = std::move(capture);
    }
    if (m_capture)
        return true;
    m_capture = openCapture(error);
    if (!m_capture) {
        // Detaches the input just stored, so a failed call leaves no owner behind.
        removeInput(owner);
        return false;
    }
    m_captureWanted = false;
    m_cancelling.store(true);
    return true;
}

void VoiceUnit::removeInput(const void* owner)
{
    {
        std::lock_guard<std::mutex> guard(m_inputLock);
        // A replaced owner that removes itself late must not close the device its successor is
        // using.
        if (m_inputOwner != owner)
            return;
        m_inputOwner = nullptr;
        m_input = nullptr;
    }
    // Stops play() from queueing far-end samples that no recording will consume.
    m_cancelling.store(false);
    m_capture.reset();
    m_captureWanted = false;
}

void VoiceUnit::play(int16_t* samples, size_t count)
{
    // Renders add to what is there, so the buffer must start at zero.
    std::fill(samples, samples + count, int16_t(0));
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        // The lock is not recursive: a render that called addOutput, removeOutput or outputCount
        // would deadlock.
        for (auto& output : m_outputs)
            output.second(samples, count);
    }
    // The far end only matters while something records.
    if (m_cancelling.load())
        m_echo.played(samples, count);
}

void VoiceUnit::record(int16_t* samples, size_t count)
{
    // Only the capture callback uses this buffer, and clearing it keeps its memory for the next
    // call.
    m_cleaned.clear();
    m_echo.captured(samples, count, m_cleaned);
    std::lock_guard<std::mutex> guard(m_inputLock);
    // The canceller returns whole frames only, so there may be nothing to deliver yet. The input
    // runs under its lock and must not call setInput or removeInput.
    if (m_input && !m_cleaned.empty())
        m_input(m_cleaned.data(), m_cleaned.size());
}

} // namespace hostios
