#include "host_ios/runtime/VoiceStreamOutput.h"

#include "host_ios/audio/VoiceUnit.h"
#include "media/capture/EnhancedMicrophone.h"
#include "media/sound/SoundFormat.h"

#include <cstring>

namespace runtime {

namespace {

constexpr int kSixteenBitFlag = 2;
constexpr int kStereoFlag = 1;
// Uncompressed little-endian samples.
constexpr int kPcmCodec = 3;

// The format code of 16-bit samples at a rate of the format's table; -1 for any other rate.
int formatCodeOf(int32_t rate, int32_t channels)
{
    if (channels < 1 || channels > 2)
        return -1;
    for (int index = 0; index < 4; ++index) {
        if (glimt::sound::sampleRateOfCode(index) == rate || (index == 0 && rate == 5513))
            return kPcmCodec << 4 | index << 2 | kSixteenBitFlag | (channels == 2 ? kStereoFlag : 0);
    }
    return -1;
}

// One cycle of the unit at the stream's rate: each pull converts about what the unit plays next,
// so a switch away from the unit drops no more than that.
int framesPerCycle(const hostios::VoiceSoundFormat& format)
{
    return format.sampleRate() * hostios::VoiceUnit::kFramesPerCallback / hostios::VoiceUnit::kSampleRate + 1;
}

} // namespace

VoiceStreamOutput::VoiceStreamOutput(media::StreamVoiceSource& source, int formatCode)
    : m_source(source)
    , m_formatCode(formatCode)
    , m_output(*this, framesPerCycle(hostios::VoiceSoundFormat(formatCode)))
{
}

VoiceStreamOutput::~VoiceStreamOutput()
{
    // The unit's thread reads the source through this object: it leaves the unit first.
    m_output.stop();
}

void VoiceStreamOutput::install()
{
    media::StreamVoiceOutputs::install(
        [](int32_t apiLevel) { return hostios::usesVoiceProcessing(media::EnhancedMicrophoneManager::instance().enhanced(), apiLevel); },
        [](media::StreamVoiceSource& source) { return create(source); });
}

std::unique_ptr<media::StreamVoiceOutput> VoiceStreamOutput::create(media::StreamVoiceSource& source)
{
    int code = formatCodeOf(source.voiceRate(), source.voiceChannels());
    if (code < 0)
        return nullptr;
    return std::make_unique<VoiceStreamOutput>(source, code);
}

size_t VoiceStreamOutput::decodeInto(std::vector<uint8_t>& buffer)
{
    hostios::VoiceSoundFormat sound = format();
    size_t frameBytes = size_t(sound.bytesPerFrame());
    size_t frames = buffer.size() / frameBytes;
    m_frames.resize(frames * size_t(sound.channels()));
    size_t taken = m_source.takeVoiceFrames(m_frames.data(), frames);
    std::memcpy(buffer.data(), m_frames.data(), taken * frameBytes);
    return taken * frameBytes;
}

} // namespace runtime
