#pragma once

// The block in which local connections meet: a header, one message slot and the table of the
// connection names that listen. Every reader and writer of the block goes through this class,
// which defines the layout. The block may be written by any player attached to it, so nothing
// read from it is trusted: every scan ends at the table's end, every recorded length is checked
// against the slot before it is used.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netconn {

class LocalConnectionArea {
public:
    // Layout, in bytes from the block's start; integers are 32-bit in host order.
    static constexpr uint32_t kBlockSize = 64528;
    static constexpr uint32_t kFormatOffset = 0;
    static constexpr uint32_t kCreatedOffset = 4;
    static constexpr uint32_t kTimestampOffset = 8;
    static constexpr uint32_t kLengthOffset = 12;
    static constexpr uint32_t kMessageOffset = 16;
    static constexpr uint32_t kMessageCapacity = 40960;
    static constexpr uint32_t kTableOffset = 40976;
    static constexpr uint32_t kTableSize = 23552;
    // A message nobody took for this many ticks (sixtieths of a second) means its listener is gone.
    static constexpr uint32_t kMessageTimeout = 300;
    // The capacity callers give readTargetName: names of at most 1023 bytes.
    static constexpr size_t kNameCapacity = 1024;

    // Outcomes of send.
    enum SendResult : int {
        // The slot was occupied (or there is no block): the caller keeps the message.
        kSendLater = 0,
        // Written into the slot for a listener that sees the sender.
        kSendWritten = 1,
        // Not deliverable: nobody visible to the sender listens, or the listener changed.
        kSendRefused = 2,
    };

    virtual ~LocalConnectionArea() = default;

    // The calling thread's nesting depth after taking the lock (1 or more), 0 when it cannot be
    // taken. Nested takes on one thread only count.
    virtual int lock() = 0;
    // The depth after releasing.
    virtual int unlock() = 0;
    // The tick count taken at the outermost lock.
    virtual uint32_t lockTime() const = 0;

    bool hasBlock() const { return m_block != nullptr; }
    uint8_t* block() const { return m_block; }

    // Prepares a block handed to the area: a fresh one gets its header; a block whose format
    // marker is not 1 is refused.
    static bool acceptBlock(uint8_t* block, bool fresh);

    // The operations below take the lock for their duration and fail (0, false, empty) without
    // touching the block when it cannot be taken. Names compare ASCII case-insensitively; kind is
    // the sandbox type on whose behalf the table is searched.

    // 0 when no listener of the name is visible to the kind, else its protocol version.
    int listenerVersion(std::string_view name, int kind);
    // The listening names (marker strings left out) that begin with the prefix and end with the
    // suffix (empty: any), in table order.
    std::vector<std::string> listListeners(std::string_view prefix, std::string_view suffix);
    bool removeListener(std::string_view name, int kind);
    // False when the name is taken for the kind's sandbox class or the table has no room.
    bool addListener(std::string_view name, int kind, int sandboxType, char version);
    // The target name at the head of the message in the slot.
    bool readTargetName(std::string* name, size_t capacity = kNameCapacity);
    // Writes a message into the empty slot (SendResult). senderVersion is the sender's content
    // version, expectedVersion the listener version the message was built for.
    int send(const uint8_t* data, uint32_t length, int senderVersion, int expectedVersion, int senderKind);
    bool clearMessage();
    // Clears a message older than the time-out and every registration of its target.
    bool expireStaleMessage();
    uint32_t messageTimeout() const { return kMessageTimeout; }
    // A copy of the message in the slot; false when it is empty or its recorded length is not one
    // a writer can produce.
    bool peekMessage(std::vector<uint8_t>* message);

protected:
    void setBlock(uint8_t* block) { m_block = block; }

private:
    struct Found {
        // Offset within the table of the matching name, or of the closing NUL when none matched.
        uint32_t offset { 0 };
        bool matched { false };
        // False when the table has no closing NUL before its end: nothing may be added then.
        bool terminated { false };
    };
    Found find(std::string_view name, int kind) const;
    // The length of the table string at offset, or -1 when it runs past the table's end.
    int64_t stringLength(uint32_t offset) const;
    int versionAt(const Found& found) const;
    bool removeAt(const Found& found);
    bool readTargetNameLocked(std::string* name, size_t capacity) const;
    uint32_t readWord(uint32_t offset) const;
    void writeWord(uint32_t offset, uint32_t value);
    uint32_t messageLength() const;
    uint8_t* table() const { return m_block + kTableOffset; }

    uint8_t* m_block { nullptr };
};

// Holds the area's lock for a scope; releases only a take that succeeded.
class LocalAreaLock {
public:
    explicit LocalAreaLock(LocalConnectionArea& area)
        : m_area(area)
        , m_taken(area.lock() > 0)
    {
    }
    ~LocalAreaLock()
    {
        if (m_taken)
            m_area.unlock();
    }
    LocalAreaLock(const LocalAreaLock&) = delete;
    LocalAreaLock& operator=(const LocalAreaLock&) = delete;
    bool taken() const { return m_taken; }

private:
    LocalConnectionArea& m_area;
    bool m_taken;
};

} // namespace netconn
