#pragma once

// The video messages waiting for a stream's decoder, in decoding order, with the cut that lets
// decoding catch up: when the oldest messages are already late for the play head, `popDue`
// passes over everything before the last key frame at or before it, which decoding can start
// from, instead of decoding pictures that would never show. Not locked: its owner's lock
// guards it.

#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace media {

class SampleQueue {
public:
    void append(std::unique_ptr<netconn::MediaTag> message);
    bool empty() const { return m_messages.empty(); }
    size_t size() const { return m_messages.size(); }
    // The payload bytes of the messages queued.
    uint64_t totalBytes() const { return m_totalBytes; }
    // The newest message's presentation time less the oldest's; 0 when empty.
    int64_t span() const;
    std::unique_ptr<netconn::MediaTag> popOldest();
    // The next message to decode for a play head at timeMs: the oldest, unless messages after it
    // are due by then; then the last key frame (or decoder configuration) at or before the play
    // head, everything older dropped and counted in `dropped`. A configuration is never passed
    // over, and without a key frame to start from nothing is dropped.
    std::unique_ptr<netconn::MediaTag> popDue(int64_t timeMs, uint32_t& dropped);
    void clear();

private:
    std::deque<std::unique_ptr<netconn::MediaTag>> m_messages;
    uint64_t m_totalBytes { 0 };
};

} // namespace media
