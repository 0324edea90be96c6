#pragma once

// The queues a data feeder takes media from in the tests (the play buffer's part): a queue per
// kind under one lock, with the buffering flags a test sets; and messages made from bytes.

#include "media/streams/DataFeeder.h"
#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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

} // namespace feedertest
