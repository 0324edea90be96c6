#pragma once

// One message of the RTMP message layer: the 11-byte tag header (laid out as a stream file's tag
// header, so a tag is written to or read from a file or a chunk header by copying it) and a heap
// payload with four zero bytes after its capacity.

#include "net/connections/ByteOrder.h"

#include <atomic>
#include <cstdint>

namespace netconn {

// RTMP message types.
enum class MessageType : uint8_t {
    SetChunkSize = 1,
    Abort = 2,
    Acknowledgement = 3,
    UserControl = 4,
    WindowAcknowledgementSize = 5,
    SetPeerBandwidth = 6,
    Audio = 8,
    Video = 9,
    Amf3Data = 15,
    Amf3SharedObject = 16,
    Amf3Command = 17,
    Amf0Data = 18,
    Amf0SharedObject = 19,
    Amf0Command = 20,
    Aggregate = 22,
    FilteredAudio = 0x28,
    FilteredVideo = 0x29,
};

// What the writer and the stream engines do with a message.
enum class MediaKind { Audio = 0, Video = 1, Other = 2, Type23 = 3 };

class MediaTag {
public:
    static constexpr int kHeaderSize = 11;

    // A capacity whose buffer would not fit in 32 bits is an allocation beyond the limit; when the
    // buffer cannot be allocated, data() is null.
    explicit MediaTag(uint32_t capacity);
    virtual ~MediaTag();
    MediaTag(const MediaTag&) = delete;
    MediaTag& operator=(const MediaTag&) = delete;

    // Into null makes a new tag of this capacity; a smaller target grows. The payload buffer and
    // the header are copied, the link and the flags are not. Null when memory runs out.
    virtual MediaTag* copy(MediaTag* into) const;

    uint8_t type() const { return m_header.type; }
    void setType(uint8_t type) { m_header.type = type; }
    void setType(MessageType type) { m_header.type = uint8_t(type); }
    uint32_t dataSize() const { return loadU24(m_header.dataSize); }
    // The 24-bit fields drop the higher bits.
    void setDataSize(uint32_t n) { storeU24(m_header.dataSize, n); }
    uint32_t timestamp() const { return uint32_t(m_header.timestampExtended) << 24 | loadU24(m_header.timestamp); }
    void setTimestamp(uint32_t t);
    uint32_t streamId() const { return loadU24(m_header.streamId); }
    void setStreamId(uint32_t id) { storeU24(m_header.streamId, id); }
    uint8_t flags() const { return m_flags; }
    void setFlags(uint8_t flags) { m_flags = flags; }

    // The eleven header bytes: type, size, timestamp, extended timestamp, stream id.
    const uint8_t* headerBytes() const { return &m_header.type; }
    void setHeaderBytes(const uint8_t* bytes);

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    uint32_t capacity() const { return m_capacity; }

    // Grows the buffer to n when it is smaller, then sets the size to n.
    bool reserve(uint32_t n);
    // Grows the buffer to exactly size + n when needed and appends.
    bool append(const uint8_t* bytes, uint32_t n);
    // A new buffer of n bytes holding min(capacity, n) old ones.
    bool grow(uint32_t n);

    MediaKind kind() const;
    // The sound format of an audio message, the codec of a video message, else -1.
    int32_t codecId() const;

    // A payload word, big-endian; bytes beyond the size read as 0, so that a short control
    // message from a peer never reads past its buffer.
    uint32_t payloadU32(uint32_t offset) const;
    uint8_t payloadU8(uint32_t offset) const;

    MediaTag* next() const { return m_next; }
    void setNext(MediaTag* next) { m_next = next; }

    // The capacities of all live tags, for the network memory figure. Transport threads create
    // and free tags at the same time as the main thread, so the sum is kept atomically.
    static int64_t liveCapacity() { return s_liveCapacity.load(std::memory_order_relaxed); }

private:
    struct TagHeader {
        uint8_t type;
        uint8_t dataSize[3];
        uint8_t timestamp[3];
        uint8_t timestampExtended;
        uint8_t streamId[3];
    };
    static_assert(sizeof(TagHeader) == kHeaderSize);

    MediaTag* m_next { nullptr };
    uint32_t m_capacity { 0 };
    TagHeader m_header {};
    uint8_t m_flags { 0 };
    uint8_t* m_data { nullptr };

    static std::atomic<int64_t> s_liveCapacity;
};

} // namespace netconn
