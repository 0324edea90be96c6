#include "media/streams/SoftwarePipeline.h"

#include "media/streams/DecodePath.h"

#include "media/streams/StreamAudioDecoder.h"
#include "media/streams/StreamVideoDecoder.h"

#include <algorithm>
#include <mutex>

namespace media {

namespace {

using DecodeGuard = std::lock_guard<foundation::PlatformCriticalSection>;

constexpr uint32_t kCodecIds = 16;

} // namespace

SoftwarePipeline::SoftwarePipeline(
    foundation::PlatformCriticalSection& decodeLock, SoundFactory makeSound, const VideoDecoderFactory& factory)
    : m_decodeLock(decodeLock)
    , m_makeSound(std::move(makeSound))
    , m_video(factory)
{
}

SoftwarePipeline::~SoftwarePipeline() = default;

DecoderPipeline::Capabilities SoftwarePipeline::capabilities()
{
    Capabilities capabilities;
    for (uint32_t id = 0; id < kCodecIds; ++id) {
        if (StreamVideoDecoder::decodes(uint8_t(id)))
            capabilities.videoCodecs.push_back(id);
        if (StreamAudioDecoder::decodes(uint8_t(id)))
            capabilities.audioFormats.push_back(id << 4);
    }
    // A stream without one of the kinds.
    capabilities.videoCodecs.push_back(FeederState::kNoFormat);
    capabilities.audioFormats.push_back(FeederState::kNoFormat);
    // Every decoder runs here, in software; a stream asking for the hardware path decodes so.
    capabilities.decodeKind = kSoftwareDecoding;
    return capabilities;
}

uint32_t SoftwarePipeline::decodeAheadFor(uint32_t bufferTimeMs)
{
    constexpr uint32_t kReserveMs = 350;
    constexpr uint32_t kLongestMs = 2000;
    constexpr uint32_t kShortestMs = 100;
    if (bufferTimeMs == 0)
        return 0;
    uint32_t ahead = bufferTimeMs >= kReserveMs && bufferTimeMs < kReserveMs + kLongestMs ? bufferTimeMs - kReserveMs : kLongestMs;
    return std::max(ahead, kShortestMs);
}

uint32_t SoftwarePipeline::soundAheadMs() const
{
    uint32_t waiting = m_audio.empty() ? 0 : m_audio.back()->timeMs - m_audio.front()->timeMs;
    return waiting + m_soundWaitingMs;
}

bool SoftwarePipeline::queueSound(const std::shared_ptr<MediaSample>& sample)
{
    if (m_decodeAheadMs && !m_audio.empty() && soundAheadMs() >= m_decodeAheadMs)
        return false;
    m_audio.push_back(sample);
    return true;
}

bool SoftwarePipeline::queueSample(const std::shared_ptr<MediaSample>& sample)
{
    switch (sample->type) {
    case MediaSample::kAudio:
    case MediaSample::kAudioGap:
        return queueSound(sample);
    case MediaSample::kVideo:
        if (!sample->tag)
            return true;
        if (m_decodeAheadMs && m_video.holdsAhead(m_decodeAheadMs, sample->timeMs))
            return false;
        // The sample stays the feeder's too (its replay buffer, the configurations it keeps):
        // the video thread decodes a copy.
        m_video.decode(std::unique_ptr<netconn::MediaTag>(sample->tag->copy(nullptr)));
        return true;
    default:
        // Format changes need nothing here: each decoder follows the format of the messages it
        // is given. Script data is the engine's.
        return true;
    }
}

bool SoftwarePipeline::reconfigureVideo(uint32_t videoCodec)
{
    return videoCodec == FeederState::kNoFormat || StreamVideoDecoder::decodes(uint8_t(videoCodec));
}

void SoftwarePipeline::seek(int32_t timeMs)
{
    m_audio.clear();
    m_soundStale = true;
    m_soundWaitingMs = 0;
    m_gapBeforeNext = false;
    m_draining = false;
    m_soundEnded = false;
    m_video.flush(timeMs < 0 ? StreamVideoOutput::kNoPlayHead : int64_t(timeMs));
}

void SoftwarePipeline::drain()
{
    m_draining = true;
}

bool SoftwarePipeline::drained()
{
    return soundDrained() && m_video.waitingBytes() == 0;
}

bool SoftwarePipeline::soundDrained() const
{
    return m_draining && m_audio.empty() && m_soundWaitingMs == 0;
}

void SoftwarePipeline::restart()
{
    stop();
    m_video.restart();
}

void SoftwarePipeline::stop()
{
    seek(-1);
    m_sound.reset();
    m_soundStale = false;
}

size_t SoftwarePipeline::waitingSoundSamples() const
{
    return size_t(std::count_if(m_audio.begin(), m_audio.end(), [](const auto& sample) { return sample->tag != nullptr; }));
}

uint64_t SoftwarePipeline::heldBytes()
{
    uint64_t bytes = m_video.waitingBytes();
    for (const std::shared_ptr<MediaSample>& sample : m_audio)
        bytes += sample->length;
    return bytes;
}

void SoftwarePipeline::service(bool hearing)
{
    DecodeGuard guard(m_decodeLock);
    if (m_soundStale) {
        m_sound.reset();
        m_soundStale = false;
    }
    // While the clock stands (a pause, a buffer filling again) the sound waits with it, instead
    // of playing out what the mixer's queue holds.
    if (m_sound)
        m_sound->hold(!hearing);
    if (!hearing)
        return;
    while (!m_audio.empty()) {
        const MediaSample& sample = *m_audio.front();
        if (sample.type == MediaSample::kAudioGap || !sample.tag) {
            m_gapBeforeNext = true;
            m_audio.pop_front();
            continue;
        }
        if (!m_sound)
            m_sound = m_makeSound ? m_makeSound() : nullptr;
        if (!m_sound) {
            // No mixer: the sound is passed over.
            m_audio.pop_front();
            continue;
        }
        if (m_gapBeforeNext) {
            m_sound->skipped();
            m_gapBeforeNext = false;
        }
        if (!m_sound->push(*sample.tag)) {
            // A full queue makes the message wait; a format not decoded here is passed over.
            if (StreamAudioDecoder::decodes(uint8_t(sample.tag->payloadU8(0) >> 4)))
                break;
        }
        m_audio.pop_front();
    }
    if (!m_sound)
        return;
    m_sound->service();
    m_soundWaitingMs = m_sound->waitingMs();
    if (m_draining && m_audio.empty() && !m_soundEnded) {
        m_sound->markEnded();
        m_soundEnded = true;
    }
}

bool SoftwarePipeline::audioClock(int64_t& timeMs)
{
    DecodeGuard guard(m_decodeLock);
    return !m_soundStale && m_sound && m_sound->playingTimeMs(timeMs);
}

} // namespace media
