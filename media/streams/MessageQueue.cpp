#include "media/streams/MessageQueue.h"

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

bool isStartMarker(const MediaTag& message)
{
    return message.kind() == MediaKind::Video && message.dataSize() > 0 && message.payloadU8(0) >> 4 == kInfoFrameType
        && message.timestamp() == 1;
}

uint32_t queuedBytesOf(const MessageQueue& queue)
{
    uint32_t bytes = 0;
    for (const auto& message : queue)
        bytes += message->dataSize();
    return bytes;
}

uint32_t queuedDurationOf(const MessageQueue& queue)
{
    if (queue.empty())
        return 0;
    size_t head = queue.size() > 1 && isStartMarker(*queue.front()) ? 1 : 0;
    uint32_t first = queue[head]->timestamp();
    uint32_t last = queue.back()->timestamp();
    if (first == last || first == 0xFFFFFFFFu)
        return 1;
    return last > first ? last - first : 0;
}

} // namespace media
