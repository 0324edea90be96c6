/*
 * Tracks one posting from first sighting to held data; a fetch is due only while the data is
 * missing and neither a source nor an alarm is set.
 */
#include "net/peer/groups/PostingRecord.h"

#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/support/Alarm.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/SortedSet.h"

namespace peer {

PostingRecord::PostingRecord(ByteBuffer* postingId, uint64_t now)
    : m_postingId(keepAlive(postingId))
    , m_data(makeRef<ByteBuffer>())
    , m_firstSeen(now)
    , m_holders(makeRef<UniqueSortedSet>(pointerLess, pointerEqual))
{
}

PostingRecord::~PostingRecord()
{
    // The alarm is a raw pointer, so its reference must be dropped by hand.
    setFetchAlarm(nullptr);
}

void PostingRecord::setData(const uint8_t* bytes, uint32_t length)
{
    if (!isHeld())
        m_data->append(bytes, length);
    // Set even for zero length, so an empty message counts as held.
    flags |= Held;
}

bool PostingRecord::needsFetch(uint64_t now) const
{
    return !isHeld() && !m_fetchSource && !m_fetchAlarm && timeBefore(now, m_firstSeen + kFetchLimit);
}

void PostingRecord::setFetchSource(GroupNeighbor* neighbor)
{
    m_fetchSource = keepAlive(neighbor);
}

void PostingRecord::setFetchAlarm(TaskAlarm* alarm)
{
    if (m_fetchAlarm && m_fetchAlarm != alarm) {
        m_fetchAlarm->cancel();
        RefCounted::release(m_fetchAlarm);
    }
    // Takes over the caller's reference: none is added here, yet one is released on replacement.
    m_fetchAlarm = alarm;
}

} // namespace peer
