#pragma once

#include "platform/audio/AudioQueue.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace platform::audio {

// The queued buffers of an output, in play order, under one lock.
class BufferFifo {
public:
    explicit BufferFifo(const AudioFormat& format)
        : m_format(format)
    {
    }

    // Copies the bytes; answers the milliseconds of sound queued ahead of them.
    double push(int buffer, const void* bytes, size_t length)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t ahead = pendingBytesLocked();
        const char* data = static_cast<const char*>(bytes);
        m_queue.push_back({ buffer, std::vector<char>(data, data + length), 0 });
        return 1000.0 * ahead / (m_format.sampleRate * m_format.bytesPerFrame);
    }

    // Takes up to length bytes in order, handing each run to sink; answers the buffers
    // that ran dry, which the caller hands back once no lock is held.
    template<typename Sink> std::vector<int> take(size_t length, Sink&& sink)
    {
        std::vector<int> finished;
        std::lock_guard<std::mutex> guard(m_lock);
        size_t done = 0;
        while (done < length && !m_queue.empty()) {
            Queued& front = m_queue.front();
            size_t n = std::min(length - done, front.bytes.size() - front.offset);
            sink(done, front.bytes.data() + front.offset, n);
            front.offset += n;
            done += n;
            if (front.offset == front.bytes.size()) {
                finished.push_back(front.buffer);
                m_queue.pop_front();
            }
        }
        return finished;
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.clear();
    }

    size_t pendingBytes() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return pendingBytesLocked();
    }

    std::vector<size_t> bufferSizes() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<size_t> sizes;
        for (const Queued& q : m_queue)
            sizes.push_back(q.bytes.size());
        return sizes;
    }

private:
    struct Queued {
        int buffer;
        std::vector<char> bytes;
        size_t offset;
    };

    size_t pendingBytesLocked() const
    {
        size_t total = 0;
        for (const Queued& q : m_queue)
            total += q.bytes.size() - q.offset;
        return total;
    }

    AudioFormat m_format;
    mutable std::mutex m_lock;
    std::deque<Queued> m_queue;
};

} // namespace platform::audio
