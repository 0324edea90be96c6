#pragma once

// A stream's sound on this host's voice unit: the stream's queued blocks pulled by a
// `CTVoiceProcessingOutput`, converted to the unit's rate and mixed into what the unit plays,
// which is also what its echo canceller takes out of the enhanced microphone's capture.
// Installed as the process's voice output for stream sound, chosen while the enhanced microphone
// is in use and the player's API level is above 20 (`usesVoiceProcessing`).

#include "host_ios/audio/CTVoiceProcessing.h"
#include "media/streams/StreamVoiceOutput.h"

#include <memory>

namespace runtime {

class VoiceStreamOutput final : public media::StreamVoiceOutput, private hostios::VoiceOutputStream {
public:
    // The sound's format code: 16-bit samples at its rate and channels.
    VoiceStreamOutput(media::StreamVoiceSource& source, int formatCode);
    ~VoiceStreamOutput() override;

    // Makes this the voice output of stream sound, for the whole process.
    static void install();
    // The voice unit's output for the source; null for a rate the unit's format has no code for.
    static std::unique_ptr<media::StreamVoiceOutput> create(media::StreamVoiceSource& source);

    bool start(std::string& error) override { return m_output.start(error); }

private:
    // VoiceOutputStream: the stream's blocks are pulled as the unit plays.
    hostios::VoiceSoundFormat format() const override { return hostios::VoiceSoundFormat(m_formatCode); }
    bool pulls() const override { return true; }
    size_t decodeInto(std::vector<uint8_t>& buffer) override;
    void returnBuffer(std::vector<uint8_t>) override { }

    media::StreamVoiceSource& m_source;
    int m_formatCode;
    std::vector<int16_t> m_frames;
    // Last: made once the format is known, stopped first.
    hostios::CTVoiceProcessingOutput m_output;
};

} // namespace runtime
