#pragma once

// One chunk stream of the RTMP chunk protocol. For the writer it is a weighted pull source of
// messages; for the reader and the writer it keeps the last message header, against which the
// next header is compressed.

#include "foundation/threads/PlatformThreads.h"
#include "net/connections/ByteOrder.h"

#include <cstdint>

namespace netconn {

class MediaTag;

struct ChunkStream {
    // Gives the next message to send or null, and its message stream id and timestamp.
    using PullFunction = MediaTag* (*)(void* data, int32_t mode, int32_t* streamId, int32_t* timestamp);

    // Byte offsets in the header image: timestamp or delta (3, big-endian), length (3,
    // big-endian), type (1), message stream id (4, little-endian).
    static constexpr int kImageTimestamp = 0;
    static constexpr int kImageLength = 3;
    static constexpr int kImageType = 6;
    static constexpr int kImageStreamId = 7;
    static constexpr uint32_t kExtendedMarker = 0xFFFFFF;

    ChunkStream() = default;
    ~ChunkStream();
    ChunkStream(const ChunkStream&) = delete;
    ChunkStream& operator=(const ChunkStream&) = delete;

    void setPull(PullFunction function, void* data)
    {
        pull = function;
        pullData = data;
    }
    // Pulls into message, messageStreamId and messageTimestamp; marks the stream exhausted when
    // the source has nothing.
    MediaTag* pullNext();
    void setExhausted();
    void clearExhausted();
    bool isExhausted();

    uint32_t imageTimestamp() const { return loadU24(header + kImageTimestamp); }
    uint32_t imageLength() const { return loadU24(header + kImageLength); }
    uint8_t imageType() const { return header[kImageType]; }
    uint32_t imageStreamId() const
    {
        return uint32_t(header[7]) | uint32_t(header[8]) << 8 | uint32_t(header[9]) << 16 | uint32_t(header[10]) << 24;
    }
    uint32_t extendedTimestampValue() const { return loadU32(extendedTimestamp); }
    // The timestamp or delta the image stands for: the extended field when the 3-byte one is the marker.
    uint32_t imageTimestampValue() const
    {
        return imageTimestamp() == kExtendedMarker ? extendedTimestampValue() : imageTimestamp();
    }
    // Stores a timestamp or delta: above 0xFFFFFE as the marker and the extended field.
    void setImageTimestamp(uint32_t value);
    void setImageLength(uint32_t length);
    void setImageStreamId(uint32_t id);

    ChunkStream* next { nullptr };
    PullFunction pull { nullptr };
    void* pullData { nullptr };
    int32_t mode { 0 };
    int32_t weight { 1 };
    int32_t picks { 0 };
    bool tried { false };
    bool closed { false };
    bool exhausted { false };
    foundation::PlatformCriticalSection lock;
    MediaTag* message { nullptr };
    int32_t messageStreamId { 0 };
    int32_t messageTimestamp { 0 };
    int32_t bytesDone { 0 };
    int32_t csid { 0 };
    int32_t lastTimestamp { 0 };
    uint8_t header[11] {};
    // Whether the image's timestamp is a delta (from a header of form 1 or 2) rather than the
    // absolute time of a whole header: the writer compresses a header to nothing only against a
    // delta.
    bool imageHoldsDelta { false };
    uint8_t extendedTimestamp[4] {};
};

} // namespace netconn
