#pragma once

// A queue of one kind of media message, as the play buffer and the decode-ahead queues keep
// them, and the measures both take of it.

#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace media {

using MessageQueue = std::deque<std::unique_ptr<netconn::MediaTag>>;

// The frame types of a video message's first byte (its high nibble).
constexpr uint8_t kKeyFrameType = 1;
constexpr uint8_t kDisposableFrameType = 3;
constexpr uint8_t kInfoFrameType = 5;
// The codec of an AVC video message (low nibble) and the sound format of AAC (high nibble).
constexpr uint8_t kAvcCodecId = 7;
constexpr uint8_t kAacSoundFormat = 0xA;
// The AVC packet kinds of a video message's second byte.
constexpr uint8_t kAvcSequenceHeader = 0;
constexpr uint8_t kAvcNalUnits = 1;
constexpr uint8_t kAvcEndOfSequence = 2;

// Script data: AMF0, AMF3, and the kind the data-only path also takes.
inline bool isScriptDataType(uint8_t type)
{
    return type == 15 || type == 18 || type == 50;
}

// An AVC video message (with at least its packet kind).
bool isAvcVideoMessage(const netconn::MediaTag& message);
// An AAC sequence header (an audio message of sound format 10 whose packet kind is 0).
bool isAacSequenceHeader(const netconn::MediaTag& message);
// An AVC sequence header (a video message of codec 7 whose packet kind is 0).
bool isAvcSequenceHeader(const netconn::MediaTag& message);
// A picture decoding can start from: a key frame that is no AVC configuration or end.
bool isRestartableKeyFrame(const netconn::MediaTag& message);
// What a video decoder must see whatever it passes over: an AVC configuration or end of sequence.
bool isDecoderConfiguration(const netconn::MediaTag& message);
// A message's time, an AVC picture's signed 24-bit composition offset after it.
int64_t presentationTimeOf(const netconn::MediaTag& message);
// A video information frame at time 1 that marks the start of a stream's video.
bool isStartMarker(const netconn::MediaTag& message);
// The payload bytes of every message.
uint32_t queuedBytesOf(const MessageQueue& queue);
// Tail time less head time, a video start marker at the head passed over when more follows;
// 1 when the two are equal, 0 for an empty queue.
uint32_t queuedDurationOf(const MessageQueue& queue);
// The messages waiting, empty ones (a timeline's start, a gap) left out.
size_t queuedMessagesOf(const MessageQueue& queue);

// Where the stream stands and what it handed on, for a span measured from the play head: what
// the decoders took waits too.
struct PlayHeadView {
    bool foundMedia { false };
    int64_t playHeadMs { -1 };
    int64_t decodedMs { 0 };
};
// The span a set of queues holds (the newest tail less the oldest head, 1 when the two are
// equal, 0 when all are empty); with a view of the play head, from the play head (or the oldest
// head before it) to the newest media queued or handed on.
uint32_t queuedSpanOf(const MessageQueue* queues, size_t count, const PlayHeadView* playHead = nullptr);

} // namespace media
