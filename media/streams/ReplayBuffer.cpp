/*
 * Holds audio and video samples in arrival order so that they can be queued again, within a byte
 * budget. New samples are appended after room is made for them, and trimming to a time drops what
 * playback from there no longer needs. The key frame list holds positions in the video list, so
 * erasing video must also shift them. The byte total covers both lists but not the configuration
 * held apart.
 */
#include "media/streams/ReplayBuffer.h"

#include "media/streams/MessageQueue.h"

#include <algorithm>

namespace media {

void ReplayBuffer::keep(const SampleRef& sample, bool force)
{
    if (!sample)
        return;
    if (!force && m_totalBytes > kKeepLimit) {
        // Disposable pictures are the first to go: nothing decodes from them.
        trimVideoBefore(0x7fffffff);
        if (m_totalBytes > kKeepLimit) {
            // Only one group goes per call, so the total may stay above the limit for a while.
            if (m_keyFrames.size() >= 2) {
                dropOldestGroup();
            } else if (sample->frameClass == MediaSample::kKeyFrame && sample->type == MediaSample::kVideo) {
                // A new group starts: what is held before it is of no more use.
                if (m_video.empty())
                    clear();
                else
                    clearVideo();
            } else if (m_totalBytes > kHardLimit || sample->type == MediaSample::kVideo) {
                // Without a group to drop, audio is still taken up to the hard limit, while video
                // is refused at once.
                return;
            }
        }
    }
    if (sample->isAudio()) {
        m_audio.push_back(sample);
    } else {
        // Taken before the push, the size is the index the sample is about to get.
        if (sample->type == MediaSample::kVideo && sample->frameClass == MediaSample::kKeyFrame)
            m_keyFrames.push_back(uint32_t(m_video.size()));
        m_video.push_back(sample);
    }
    m_totalBytes += sample->length;
}

void ReplayBuffer::trim(uint32_t timeMs)
{
    size_t last = 0;
    bool found = false;
    for (size_t i = 0; i < m_audio.size(); ++i) {
        if (m_audio[i]->timeMs <= timeMs) {
            last = i;
            found = true;
        }
    }
    // The last audio sample at or before the time stays: with times 0, 23, 46 and a trim to 30,
    // only the first goes.
    if (found && last > 0) {
        for (size_t i = 0; i < last; ++i)
            m_totalBytes -= m_audio[i]->length;
        m_audio.erase(m_audio.begin(), m_audio.begin() + ptrdiff_t(last));
    }
    // Once the second key frame is due, decoding can start there.
    if (m_keyFrames.size() >= 2 && timeMs >= m_video[m_keyFrames[1]]->timeMs)
        dropOldestGroup();
    trimVideoBefore(timeMs);
}

void ReplayBuffer::requeueAll(std::deque<SampleRef>& out) const
{
    if (m_configuration)
        out.push_back(m_configuration);
    out.insert(out.end(), m_video.begin(), m_video.end());
    out.insert(out.end(), m_audio.begin(), m_audio.end());
}

void ReplayBuffer::clear()
{
    m_audio.clear();
    m_video.clear();
    m_keyFrames.clear();
    m_configuration.reset();
    m_totalBytes = 0;
}

void ReplayBuffer::clearVideo()
{
    while (!m_video.empty()) {
        m_totalBytes -= m_video.back()->length;
        m_video.pop_back();
    }
    m_configuration.reset();
    m_keyFrames.clear();
}

void ReplayBuffer::dropOldestGroup()
{
    if (m_keyFrames.size() < 2)
        return;
    uint32_t second = m_keyFrames[1];
    for (uint32_t i = 0; i < second; ++i) {
        const SampleRef& sample = m_video[i];
        m_totalBytes -= sample->length;
        // The configuration of the groups that follow is still needed.
        if (sample->frameClass == MediaSample::kConfiguration)
            m_configuration = sample;
    }
    m_video.erase(m_video.begin(), m_video.begin() + second);
    m_keyFrames.erase(m_keyFrames.begin());
    // Positions 0, 5, 9 become 0, 4 after five samples are erased.
    for (uint32_t& position : m_keyFrames)
        position -= second;
}

void ReplayBuffer::trimVideoBefore(uint32_t timeMs)
{
    // Walking backwards keeps the indices still to be visited valid across an erase.
    for (size_t i = m_video.size(); i-- > 0;) {
        const SampleRef& sample = m_video[i];
        if (sample->frameClass != MediaSample::kDisposableFrame || sample->timeMs >= timeMs)
            continue;
        m_totalBytes -= sample->length;
        m_video.erase(m_video.begin() + ptrdiff_t(i));
        for (uint32_t& position : m_keyFrames)
            if (position > i)
                --position;
    }
}

int64_t ReplayBuffer::firstTime() const
{
    // Audio decides when present, even if the first video sample is earlier.
    if (!m_audio.empty())
        return m_audio.front()->timeMs;
    if (!m_video.empty())
        return m_video.front()->timeMs;
    return -1;
}

int32_t ReplayBuffer::firstVideoCodec() const
{
    // The codec is the low four bits of the first payload byte, so 0x17 gives 7.
    for (const SampleRef& sample : m_video)
        if (sample->type == MediaSample::kVideo && sample->tag && sample->tag->dataSize() > 0)
            return sample->tag->payloadU8(0) & 0xF;
    return -1;
}

} // namespace media
