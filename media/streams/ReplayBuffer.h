#pragma once

// The samples a stream's decoders took since the last key frame, kept so that a rebuilt
// decoder (a format change, a seek inside what is held, a new display) can be given them again
// without the server: audio and gap markers in one list, the other samples in another, the
// positions of the key frames in the video list, a configuration sample dropped with an old
// group of pictures held aside, and the bytes held. About 3 MiB at most: past that the
// disposable pictures go first, then the oldest group of pictures; past 4 MiB, or for a picture
// that cannot start a group, nothing more is taken. Not locked: the feeder's decode lock guards
// it.

#include "media/streams/MediaSample.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace media {

class ReplayBuffer {
public:
    using SampleRef = std::shared_ptr<MediaSample>;
    static constexpr uint32_t kKeepLimit = 0x300000;
    static constexpr uint32_t kHardLimit = 0x400000;

    // Keeps the sample (forced: whatever is held).
    void keep(const SampleRef& sample, bool force);
    // The play head reached timeMs: the audio before the last sample at or before it goes, the
    // first group of pictures once the second key frame is reached, and the disposable pictures
    // before it.
    void trim(uint32_t timeMs);
    // The configuration, then every video sample, then every audio sample, at the end of `out`.
    void requeueAll(std::deque<SampleRef>& out) const;
    void clear();

    // The storage's primitives.
    void clearVideo();
    void dropOldestGroup();
    void trimVideoBefore(uint32_t timeMs);

    bool empty() const { return m_audio.empty() && m_video.empty() && !m_configuration; }
    uint32_t totalBytes() const { return m_totalBytes; }
    const std::vector<SampleRef>& audio() const { return m_audio; }
    const std::vector<SampleRef>& video() const { return m_video; }
    const std::vector<uint32_t>& keyFramePositions() const { return m_keyFrames; }
    const SampleRef& configuration() const { return m_configuration; }
    // The time of the first audio sample held, else of the first video sample; -1 when empty.
    int64_t firstTime() const;
    // The codec of the first video picture held (its header's low nibble); -1 when none.
    int32_t firstVideoCodec() const;

private:
    std::vector<SampleRef> m_audio;
    std::vector<SampleRef> m_video;
    std::vector<uint32_t> m_keyFrames;
    SampleRef m_configuration;
    uint32_t m_totalBytes { 0 };
};

} // namespace media
