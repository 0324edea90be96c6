/*
 * Hands mono 16-bit samples from the voice-processing input to the enhanced microphone in blocks
 * of one fixed size. A successful open sets that size, read then copies out one block per call
 * through a reused buffer, and after close read returns false until the next open.
 */
#include "host_ios/runtime/VoiceMicrophoneInput.h"

#include "host_ios/audio/CTVoiceProcessing.h"
#include "host_ios/audio/VoiceUnit.h"
#include "media/capture/EnhancedMicrophone.h"
#include "platform/audio/AudioDevice.h"

#include <cstring>

namespace runtime {

namespace {

// Mono signed 16-bit samples: the microphone's capture format.
constexpr int kMono16BitFormat = 2;

} // namespace

VoiceMicrophoneInput::VoiceMicrophoneInput() = default;

VoiceMicrophoneInput::~VoiceMicrophoneInput()
{
    close();
}

void VoiceMicrophoneInput::install()
{
    media::EnhancedMicrophoneManager& manager = media::EnhancedMicrophoneManager::instance();
    if (!manager.hasSharedInput())
        manager.setSharedInputFactory([] { return std::make_unique<VoiceMicrophoneInput>(); });
}

bool VoiceMicrophoneInput::open(int32_t sampleRate, int32_t blockSamples)
{
    // Runs before the arguments are checked, so a refused open also ends the earlier capture.
    close();
    if (sampleRate <= 0 || blockSamples <= 0)
        return false;
    m_input = std::make_unique<hostios::CTVoiceProcessingInput>(
        hostios::VoiceUnit::kSampleRate, hostios::VoiceSoundFormat(kMono16BitFormat), sampleRate);
    // The block size is kept in bytes: 160 samples make 320.
    m_blockBytes = size_t(blockSamples) * sizeof(int16_t);
    if (!m_input->open(m_blockBytes)) {
        m_input.reset();
        platform::audio::AudioDevice::releaseThreadState();
        return false;
    }
    return true;
}

void VoiceMicrophoneInput::close()
{
    if (m_input)
        m_input->close();
    m_input.reset();
    // The unit's devices were opened on the microphone's thread, which keeps SDL's state of
    // the thread until told.
    platform::audio::AudioDevice::releaseThreadState();
}

bool VoiceMicrophoneInput::read(int16_t* destination)
{
    // A block shorter than asked for counts as a failure and leaves the destination untouched.
    if (!m_input || !m_input->read(m_block) || m_block.size() < m_blockBytes)
        return false;
    // The destination must hold the blockSamples given to open; bytes beyond that are not copied.
    std::memcpy(destination, m_block.data(), m_blockBytes);
    return true;
}

} // namespace runtime
