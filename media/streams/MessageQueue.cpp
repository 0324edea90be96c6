/*
 * Classifies media messages by the first bytes of their payload and measures queues of them in
 * bytes, messages and milliseconds. The AVC tests build on isAvcVideoMessage, whose size check is
 * what lets them read the packet kind in the second byte. The time measures look only at the head
 * and tail timestamps of a queue, so they take its messages to be in time order.
 */
#include "media/streams/MessageQueue.h"

#include <algorithm>

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

bool isAvcVideoMessage(const MediaTag& message)
{
    return message.kind() == MediaKind::Video && message.dataSize() >= 2 && (message.payloadU8(0) & 0xF) == kAvcCodecId;
}

bool isAacSequenceHeader(const MediaTag& message)
{
    return message.payloadU8(0) >> 4 == kAacSoundFormat && message.dataSize() >= 2 && message.payloadU8(1) == 0;
}

bool isAvcSequenceHeader(const MediaTag& message)
{
    return isAvcVideoMessage(message) && message.payloadU8(1) == kAvcSequenceHeader;
}

bool isRestartableKeyFrame(const MediaTag& message)
{
    if (message.dataSize() == 0 || message.payloadU8(0) >> 4 != kKeyFrameType)
        return false;
    return !isAvcVideoMessage(message) || message.payloadU8(1) == kAvcNalUnits;
}

bool isDecoderConfiguration(const MediaTag& message)
{
    return isAvcVideoMessage(message)
        && (message.payloadU8(1) == kAvcSequenceHeader || message.payloadU8(1) == kAvcEndOfSequence);
}

int64_t presentationTimeOf(const MediaTag& message)
{
    int64_t time = message.timestamp();
    // The composition offset fills payload bytes 2 to 4, so a shorter message keeps its plain
    // timestamp, as do sequence headers and ends of sequence.
    if (!isAvcVideoMessage(message) || message.payloadU8(1) != kAvcNalUnits || message.dataSize() < 5)
        return time;
    int32_t offset = int32_t(message.payloadU8(2)) << 16 | int32_t(message.payloadU8(3)) << 8 | message.payloadU8(4);
    // Extends the sign from 24 bits: FF FF D8 reads as 16777176, becomes -40, and a message at
    // 1000 is presented at 960.
    if (offset & 0x800000)
        offset -= 0x1000000;
    return time + offset;
}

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

size_t queuedMessagesOf(const MessageQueue& queue)
{
    return size_t(std::count_if(queue.begin(), queue.end(), [](const auto& message) { return message->dataSize() > 0; }));
}

uint32_t queuedSpanOf(const MessageQueue* queues, size_t count, const PlayHeadView* playHead)
{
    bool any = false;
    int64_t newest = 0;
    // -1 stands for no head seen yet, which the tests below rely on.
    int64_t oldest = -1;
    for (size_t index = 0; index < count; ++index) {
        const MessageQueue& queue = queues[index];
        if (queue.empty())
            continue;
        newest = std::max<int64_t>(newest, queue.back()->timestamp());
        int64_t head = queue.front()->timestamp();
        oldest = oldest == -1 ? head : std::min(oldest, head);
        any = true;
    }
    if (playHead && playHead->foundMedia) {
        int64_t decoded = playHead->decodedMs;
        // Heads at 1000 and 1040 with a newest tail of 3000 span 2000; a play head at 900 makes it
        // 2100.
        if (playHead->playHeadMs != -1 && (oldest == -1 || playHead->playHeadMs < oldest))
            oldest = playHead->playHeadMs;
        if (!any || newest < decoded) {
            // With every queue empty, only media between the play head and the decoded time
            // counts: 900 and 1500 give 600, while a play head at or past 1500 gives 0.
            if (!any && (oldest == -1 || oldest >= decoded))
                return 0;
            newest = decoded;
            any = true;
        }
    }
    if (!any || newest < oldest)
        return 0;
    if (newest == oldest || oldest == -1)
        return 1;
    return uint32_t(newest - oldest);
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
    // A tail earlier than the head gives 0 instead of wrapping round the unsigned type.
    return last > first ? last - first : 0;
}

} // namespace media
