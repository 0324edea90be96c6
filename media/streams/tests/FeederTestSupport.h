#pragma once

// The queues a data feeder takes media from in the tests (the play buffer's part): a queue per
// kind under one lock, with the buffering flags a test sets; messages made from bytes; and a
// stream's own pipeline with a record of the samples its feeder handed it.

#include "media/streams/DataFeeder.h"
#include "media/streams/MediaSample.h"
#include "net/connections/rtmp/MediaTag.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace feedertest {

using netconn::MediaKind;
using netconn::MediaTag;

inline std::unique_ptr<MediaTag> tagOf(MediaKind kind, uint32_t timeMs, std::vector<uint8_t> payload)
{
    auto tag = std::make_unique<MediaTag>(uint32_t(payload.size()));
    if (!payload.empty())
        tag->append(payload.data(), uint32_t(payload.size()));
    tag->setType(kind == MediaKind::Audio ? netconn::MessageType::Audio
            : kind == MediaKind::Video    ? netconn::MessageType::Video
                                          : netconn::MessageType::Amf0Data);
    tag->setTimestamp(timeMs);
    return tag;
}

// The play buffer of the test: a queue per kind, its buffering flags.
class Queues final : public media::FeederQueues {
public:
    void lockQueues() override { m_lock.lock(); }
    void unlockQueues() override { m_lock.unlock(); }
    const MediaTag* head(MediaKind kind) override
    {
        auto& q = queueOf(kind);
        return q.empty() ? nullptr : q.front().get();
    }
    const MediaTag* afterHead(MediaKind kind) override
    {
        auto& q = queueOf(kind);
        return q.size() < 2 ? nullptr : q[1].get();
    }
    std::unique_ptr<MediaTag> take(MediaKind kind) override
    {
        auto& q = queueOf(kind);
        if (q.empty())
            return nullptr;
        std::unique_ptr<MediaTag> tag = std::move(q.front());
        q.pop_front();
        return tag;
    }
    void putBack(MediaKind kind, std::unique_ptr<MediaTag> tag) override { queueOf(kind).push_front(std::move(tag)); }
    void append(std::unique_ptr<MediaTag> tag) override { add(std::move(tag)); }
    uint32_t bufferTimeMs() override { return bufferTime; }
    bool isBuffering() override { return buffering; }
    bool isDraining() override { return draining; }
    uint32_t bufferedLengthMs() override { return bufferedLength; }
    void runDry() override { ++runsDry; }

    void add(std::unique_ptr<MediaTag> tag)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        queueOf(tag->kind()).push_back(std::move(tag));
    }
    // Everything queued goes (a seek).
    void clear()
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (auto& q : m_queues)
            q.clear();
    }
    size_t size(MediaKind kind)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return queueOf(kind).size();
    }

    uint32_t bufferTime { 2000 };
    bool buffering { false };
    bool draining { false };
    uint32_t bufferedLength { 1000 };
    int runsDry { 0 };

private:
    std::deque<std::unique_ptr<MediaTag>>& queueOf(MediaKind kind) { return m_queues[size_t(kind) & 3]; }
    std::recursive_mutex m_lock;
    std::deque<std::unique_ptr<MediaTag>> m_queues[4];
};

// Wakes a running feeder's thread and waits until a pass begun after the call has finished, so
// that it has seen what the test's thread changed before (the play head a step moved, for one);
// false when that takes longer than the bound.
inline bool awaitFeederPass(media::DataFeeder& feeder)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    uint64_t start = feeder.passesRun();
    while (feeder.isRunning() && feeder.passesRun() < start + 2) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        feeder.wake();
        std::this_thread::yield();
    }
    return true;
}

// A stream's pipeline as its feeder sees it, with a record of every sample it took: the media
// the stream handed on to its decoders, in the order taken, with the sample's time (the feeder's
// restarts may move a key frame's time to the sound's). The feeder's thread records; the test's
// thread reads copies.
class RecordingPipeline final : public media::DecoderPipeline {
public:
    struct Taken {
        uint32_t type { 0 };
        uint32_t timeMs { 0 };
        std::vector<uint8_t> payload;
    };

    explicit RecordingPipeline(media::DecoderPipeline& pipeline)
        : m_pipeline(pipeline)
    {
    }
    Capabilities capabilities() override { return m_pipeline.capabilities(); }
    bool queueSample(const std::shared_ptr<media::MediaSample>& sample) override
    {
        if (!m_pipeline.queueSample(sample))
            return false;
        Taken taken;
        taken.type = sample->type;
        taken.timeMs = sample->timeMs;
        if (sample->tag)
            taken.payload.assign(sample->data(), sample->data() + sample->tag->dataSize());
        std::lock_guard<std::mutex> guard(m_lock);
        m_taken.push_back(std::move(taken));
        return true;
    }
    bool reconfigureVideo(uint32_t videoCodec) override { return m_pipeline.reconfigureVideo(videoCodec); }
    void seek(int32_t timeMs) override { m_pipeline.seek(timeMs); }
    void drain() override { m_pipeline.drain(); }
    bool drained() override { return m_pipeline.drained(); }

    std::vector<Taken> taken()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_taken;
    }
    // The times of the pictures taken; of the sound (gap markers, which stand for empty sound
    // messages, included).
    std::vector<uint32_t> videoTimes() { return timesOf({ media::MediaSample::kVideo }); }
    std::vector<uint32_t> audioTimes() { return timesOf({ media::MediaSample::kAudio, media::MediaSample::kAudioGap }); }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_taken.clear();
    }

private:
    std::vector<uint32_t> timesOf(std::initializer_list<uint32_t> types)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<uint32_t> times;
        for (const Taken& t : m_taken)
            if (std::find(types.begin(), types.end(), t.type) != types.end())
                times.push_back(t.timeMs);
        return times;
    }

    media::DecoderPipeline& m_pipeline;
    std::mutex m_lock;
    std::vector<Taken> m_taken;
};

} // namespace feedertest
