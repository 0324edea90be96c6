#pragma once

// The enhanced microphone's input on this host: the voice unit's capture, cleaned of the echo
// of what the unit plays (speexdsp's echo canceller and preprocessor) and converted to the rate
// the microphone asks for. Installed as the process's shared voice-processing input.

#include "media/capture/CoreMicrophone.h"

#include <memory>
#include <vector>

namespace hostios {
class CTVoiceProcessingInput;
}

namespace runtime {

class VoiceMicrophoneInput final : public media::PlatformMicrophoneInput {
public:
    VoiceMicrophoneInput();
    ~VoiceMicrophoneInput() override;

    // Makes this the input of enhanced microphones, for the whole process (once).
    static void install();

    bool open(int32_t sampleRate, int32_t blockSamples) override;
    void close() override;
    bool read(int16_t* destination) override;
    bool hasOwnEchoCancellation() const override { return true; }

private:
    std::unique_ptr<hostios::CTVoiceProcessingInput> m_input;
    std::vector<uint8_t> m_block;
    size_t m_blockBytes { 0 };
};

} // namespace runtime
