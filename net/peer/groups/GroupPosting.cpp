/*
 * Keeps a group's postings in a table keyed by the start of each message's SHA-256 hash, so the
 * same content always meets the same record. Messages enter through receivePosting, from this node
 * or from a neighbour, and are then queued with the neighbours for announcing. IDs learned without
 * their message wait in a fetch queue until a holder is asked. Three alarms, for fetching,
 * announcing and expiry, are created when there is work and dropped when it runs out. Since they
 * point to the group without holding it, stopPosting must end them before the group goes away.
 */
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/groups/PostingRecord.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/SortedSet.h"

namespace peer {

namespace {

// Drops an alarm a group keeps for work that may come again.
void forgetAlarm(TaskAlarm*& alarm)
{
    if (!alarm)
        return;
    // The group's own reference is released and its pointer set to null, which is what lets the
    // next piece of work schedule a new alarm.
    alarm->cancel();
    RefCounted::release(alarm);
    alarm = nullptr;
}

} // namespace

// An empty message is allowed even with a null pointer, but null with a length is not. A message
// posted here has no source, so the listener is not asked about it.
bool Group::post(const uint8_t* message, uint32_t length, bool storeOnly)
{
    if (m_closed || (!message && length))
        return false;
    return receivePosting(message, length, nullptr, storeOnly);
}

bool Group::receivePosting(const uint8_t* message, uint32_t length, GroupNeighbor* source, bool storeOnly)
{
    RefPtr<Group> keep = keepAlive(this);
    uint8_t digest[CryptoAdapter::kHashLength];
    if (!m_instance->cryptoAdapter()->sha256(message, length, digest))
        return false;
    RefPtr<PostingRecord> record = keepAlive(findPostingById(digest, PostingRecord::kIdLength, true));
    if (!record)
        return false;
    if (source) {
        // The sender counts as a holder even when its copy is a duplicate, which keeps the message
        // from being announced back to it. A duplicate then stops before the listener hears of it
        // again.
        record->holders().insert(source);
        if (record->isHeld())
            return true;
        // With no listener to decide, messages of up to 16384 bytes are accepted.
        bool accepted = m_listener ? m_listener->onPosting(this, m_attachment, message, length) : length < 16385;
        if (m_closed)
            return false;
        // A declined message is stored too, but it returns before the announcing step.
        record->setData(message, length);
        if (!accepted)
            return true;
    } else {
        record->setData(message, length);
        if (storeOnly)
            return true;
    }
    for (const RefPtr<GroupNeighbor>& neighbor : snapshotOf<GroupNeighbor>(*m_announceRotation))
        neighbor->queuePostingAnnounce(record.get());
    if (!m_announceAlarm) {
        // The delay is spread at random so that nodes do not all announce together. A jitter of
        // 100 would give 50 to 149; the lower bound of 1 keeps the remainder from dividing by
        // zero.
        uint32_t delay = m_manager->random() % std::max(kAnnounceJitter, 1u) + kAnnounceJitter / 2;
        m_announceAlarm = m_instance->scheduleAlarm(int32_t(delay), 0, [this](TaskAlarm* alarm, uint64_t) { onAnnounceAlarm(alarm); });
    }
    return true;
}

PostingRecord* Group::findPostingById(const uint8_t* bytes, uint32_t length, bool create)
{
    if (!bytes || !length)
        return nullptr;
    RefPtr<ByteBuffer> id = makeRef<ByteBuffer>();
    id->append(bytes, length);
    return findPosting(id.get(), create);
}

PostingRecord* Group::findPosting(const ByteBuffer* postingId, bool create)
{
    if (!postingId)
        return nullptr;
    if (auto* record = static_cast<PostingRecord*>(m_postings->get(postingId)))
        return record;
    if (!create || m_closed)
        return nullptr;
    // The record gets its own copy of the ID, because the caller's buffer may be a short-lived
    // one, as in findPostingById.
    RefPtr<ByteBuffer> id = makeRef<ByteBuffer>();
    id->appendBuffer(postingId);
    RefPtr<PostingRecord> record = makeRef<PostingRecord>(id.get(), m_instance->now());
    if (!m_postings->put(record.get(), id.get()))
        return nullptr;
    // Records are appended as they are created, stamped with the current time, so the list stays
    // ordered by age and the expiry alarm need only look at its head.
    m_postingExpiry->append(record.get());
    if (!m_postingExpiryAlarm) {
        m_postingExpiryAlarm = m_instance->scheduleAlarm(int32_t(kPostingLifetime), 0,
            [this](TaskAlarm* alarm, uint64_t now) { onPostingExpiryAlarm(alarm, now); });
    }
    return record.get();
}

int32_t Group::postingCount() const
{
    return m_postings->size();
}

void Group::queuePostingFetch(PostingRecord* record)
{
    // The flag keeps a record from being queued twice. It stays set while a fetch is under way, so
    // further announcements then only add holders.
    if (!record || (record->flags & PostingRecord::QueuedForFetch) || !record->needsFetch(m_instance->now()))
        return;
    m_fetchQueue->append(record);
    record->flags |= PostingRecord::QueuedForFetch;
    if (!m_fetchAlarm)
        m_fetchAlarm = m_instance->scheduleAlarm(int32_t(kFetchDelay), 0, [this](TaskAlarm* alarm, uint64_t now) { onFetchAlarm(alarm, now); });
}

void Group::onFetchAlarm(TaskAlarm* alarm, uint64_t now)
{
    RefPtr<Group> keep = keepAlive(this);
    while (!m_closed && m_fetchQueue->count()) {
        RefPtr<PostingRecord> first = keepAlive(itemAs<PostingRecord>(m_fetchQueue->first()));
        // With a record first seen at 1000 and a delay of 500, an alarm at 1200 moves itself to
        // 1500 and leaves the record at the head of the queue.
        uint64_t due = first->firstSeen() + kFetchDelay;
        if (timeBefore(now, due)) {
            // Pushed copies get their time to come before anyone is asked.
            alarm->setDue(due);
            return;
        }
        m_fetchQueue->removeFirst();
        fetchPosting(first.get(), now);
    }
    // The group may have dropped or replaced its alarm during the loop, so only the one still
    // stored is forgotten.
    if (alarm == m_fetchAlarm)
        forgetAlarm(m_fetchAlarm);
}

void Group::fetchPosting(PostingRecord* record, uint64_t now)
{
    if (m_closed || !record || !record->needsFetch(now))
        return;
    RefPtr<PostingRecord> keep = keepAlive(record);
    // Asks one holder at a time, passing over neighbours that lack the record or cannot send the
    // request. If the one asked stays silent, its alarm calls this method again.
    for (int32_t handle = m_fetchRotation->next(IndexList::kHead); handle > 0; handle = m_fetchRotation->next(handle)) {
        RefPtr<GroupNeighbor> neighbor = keepAlive(itemAs<GroupNeighbor>(m_fetchRotation->itemAt(handle)));
        if (!record->holders().contains(neighbor.get()) || !neighbor->fetchPosting(record))
            continue;
        // The position is looked up afresh because sending may have changed the rotation. Moving
        // the neighbour to the back spreads later fetches over the others.
        handle = m_fetchRotation->find(neighbor.get());
        if (handle > 0)
            m_fetchRotation->moveToBack(handle);
        return;
    }
    // Nobody could be asked. Clearing the flag lets the next announcement of this posting queue it
    // again.
    record->flags &= uint8_t(~PostingRecord::QueuedForFetch);
}

void Group::onAnnounceAlarm(TaskAlarm* alarm)
{
    RefPtr<Group> keep = keepAlive(this);
    for (const RefPtr<GroupNeighbor>& neighbor : snapshotOf<GroupNeighbor>(*m_announceRotation)) {
        if (m_closed || neighbor->announcePostings() <= 0)
            continue;
        // Each firing serves one neighbour, and the rotation turns past it.
        int32_t handle = m_announceRotation->find(neighbor.get());
        if (handle > 0)
            m_announceRotation->rotateToEnd(handle);
        // The next neighbour gets its turn after a random delay of 50 to 149. The alarm ends only
        // when a full round finds nothing to send.
        alarm->reschedule(int32_t(m_manager->random() % 100 + 50));
        return;
    }
    if (alarm == m_announceAlarm)
        forgetAlarm(m_announceAlarm);
}

void Group::onPostingExpiryAlarm(TaskAlarm* alarm, uint64_t now)
{
    RefPtr<Group> keep = keepAlive(this);
    while (m_postingExpiry->count()) {
        auto* first = itemAs<PostingRecord>(m_postingExpiry->first());
        uint64_t due = first->firstSeen() + kPostingLifetime;
        if (timeBefore(now, due)) {
            alarm->setDue(due);
            return;
        }
        // A waiting fetch alarm holds the record and would ask for it again, so it is dropped
        // first.
        first->setFetchAlarm(nullptr);
        // The ID belongs to the record, so the expiry list, which still holds the record, must be
        // the last to let go.
        m_postings->remove(&first->postingId());
        m_postingExpiry->removeFirst();
    }
    if (alarm == m_postingExpiryAlarm)
        forgetAlarm(m_postingExpiryAlarm);
}

void Group::stopPosting()
{
    for (const RefPtr<PostingRecord>& record : valuesOf<PostingRecord>(*m_postings)) {
        // Fetch alarms hold both the group and the record, so they are dropped before the tables
        // are cleared, along with the links to neighbours.
        record->setFetchAlarm(nullptr);
        record->setFetchSource(nullptr);
        record->holders().clear();
    }
    m_postings->clear();
    m_fetchQueue->clear();
    m_postingExpiry->clear();
    m_fetchRotation->clear();
    m_announceRotation->clear();
    forgetAlarm(m_fetchAlarm);
    forgetAlarm(m_announceAlarm);
    forgetAlarm(m_postingExpiryAlarm);
}

// Calls the given rate method on each neighbour in the table and adds the results. Neighbours
// without the flow add zero, and an empty group gives zero.
double Group::sumOverNeighbors(double (GroupNeighbor::*rate)() const) const
{
    double sum = 0;
    for (const RefPtr<GroupNeighbor>& neighbor : valuesOf<GroupNeighbor>(*m_neighbors))
        sum += (neighbor.get()->*rate)();
    return sum;
}

double Group::postingDataSendRate() const
{
    return sumOverNeighbors(&GroupNeighbor::postingDataSendRate);
}

double Group::postingControlSendRate() const
{
    return sumOverNeighbors(&GroupNeighbor::postingControlSendRate);
}

double Group::postingDataReceiveRate() const
{
    return sumOverNeighbors(&GroupNeighbor::postingDataReceiveRate);
}

double Group::postingControlReceiveRate() const
{
    return sumOverNeighbors(&GroupNeighbor::postingControlReceiveRate);
}

} // namespace peer
