#pragma once

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

class GroupNeighbor;
class TaskAlarm;
class UniqueSortedSet;

// One posted message a group knows of, by its posting ID (the first 8 bytes of its SHA-256
// digest): its data once held, who holds it, and the fetch under way.
class PostingRecord : public RefCounted {
public:
    enum Flags : uint8_t {
        Held = 0x1,
        QueuedForFetch = 0x2,
    };
    static constexpr uint32_t kIdLength = 8;
    // Messages missing for longer than this are not fetched any more.
    static constexpr uint64_t kFetchLimit = 120000;

    PostingRecord(ByteBuffer* postingId, uint64_t now);
    ~PostingRecord() override;

    const ByteBuffer& postingId() const { return *m_postingId; }
    const ByteBuffer& data() const { return *m_data; }
    uint64_t firstSeen() const { return m_firstSeen; }
    bool isHeld() const { return flags & Held; }
    // Copies the data unless some is held already; the record is held from then on.
    void setData(const uint8_t* bytes, uint32_t length);
    bool needsFetch(uint64_t now) const;

    UniqueSortedSet& holders() const { return *m_holders; }
    GroupNeighbor* fetchSource() const { return m_fetchSource.get(); }
    void setFetchSource(GroupNeighbor* neighbor);
    TaskAlarm* fetchAlarm() const { return m_fetchAlarm; }
    // Holds the alarm (null drops the one held, cancelling it).
    void setFetchAlarm(TaskAlarm* alarm);

    uint8_t flags { 0 };

private:
    RefPtr<ByteBuffer> m_postingId;
    RefPtr<ByteBuffer> m_data;
    uint64_t m_firstSeen;
    RefPtr<GroupNeighbor> m_fetchSource;
    TaskAlarm* m_fetchAlarm { nullptr };
    RefPtr<UniqueSortedSet> m_holders;
};

} // namespace peer
