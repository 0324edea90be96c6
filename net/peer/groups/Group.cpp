/*
 * Keeps one peer's view of a group: the members it has heard of, the neighbours it is linked to,
 * and the arc of the address ring it covers. A member record outlives its links, so it carries the
 * backoff and last-heard tick from which later choices are made. A periodic evaluation picks
 * members by ring position, round trip and chance, opens neighbours to them, and trims those no
 * longer chosen. Neighbours report back through onNeighborJoined and onNeighborClosed, which keep
 * records, ring, streams and rotations in step. Once m_closed is set, new links are refused and
 * the alarms end themselves.
 */
#include "net/peer/groups/Group.h"

#include "foundation/memory/CodecAllocation.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/crypto/Sha256.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/groups/MulticastStream.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/SortedSet.h"

#include <algorithm>
#include <cmath>

namespace peer {

namespace {

using Records = std::vector<RefPtr<GroupMemberRecord>>;

// Compares by pointer, not by peer key. This suffices because findMember keeps a single record for
// a key.
bool contains(const Records& records, const GroupMemberRecord* record)
{
    return std::any_of(records.begin(), records.end(), [record](const RefPtr<GroupMemberRecord>& r) { return r.get() == record; });
}

// The first insertion fixes a record's place, so the several passes of chooseMembers may offer the
// same member without duplicating it.
void putInto(Records* records, GroupMemberRecord* record)
{
    if (!contains(*records, record))
        records->emplace_back(keepAlive(record));
}

// The difference wraps around the ring: from centre 10, address 14 is 4 away, while address 4 is
// nearly a full turn away and sorts last, which makes it the nearest predecessor.
Uint256 clockwiseDistance(const Uint256& centre, const Uint256& address)
{
    Uint256 distance;
    Uint256::subtract(address, centre, distance);
    return distance;
}

// The smoothed round trip to a member through its neighbour's control flow.
uint32_t rttOf(const GroupMemberRecord& record)
{
    // Without a neighbour or a control flow the result is 0, which sorts ahead of any measured
    // time.
    GroupNeighbor* neighbor = record.neighbor();
    SendFlow* flow = neighbor ? neighbor->controlSendFlow() : nullptr;
    return flow ? flow->sessionSrtt() : 0;
}

// A member that is neither linked nor heard of lately.
bool isStale(const GroupMemberRecord& record, uint64_t tick)
{
    if (record.neighbor())
        return false;
    // A member known only from a hint is stale at once, whatever its lastHeard says. For the
    // others the comparison is strict: heard at tick 100, a member turns stale at 100 +
    // kStaleTicks + 1.
    return (record.flags & GroupMemberRecord::HintOnly) || record.lastHeard + Group::kStaleTicks < tick;
}

// The flag lives on the neighbour, so an unlinked member never counts as crowded.
bool isCrowdedRecord(const GroupMemberRecord& record)
{
    return record.neighbor() && (record.neighbor()->flags() & GroupNeighbor::Crowded);
}

} // namespace

// lastHeard starts at the creation tick although nobody has heard the member yet, so a fresh
// record does not look expired to expireMembers.
GroupMemberRecord::GroupMemberRecord(ByteBuffer* peerKey, const Uint256& address, uint64_t tick)
    : lastHeard(tick)
    , m_peerKey(keepAlive(peerKey))
    , m_address(address)
    , m_addressHints(makeRef<UniqueSortedSet>(NetAddress::lessByHash, NetAddress::equalAddresses))
{
}

GroupMemberRecord::~GroupMemberRecord() = default;

void GroupMemberRecord::setNeighbor(GroupNeighbor* neighbor)
{
    // The record holds a reference to its neighbour until onNeighborClosed passes null here.
    m_neighbor = keepAlive(neighbor);
}

void GroupMemberRecord::setAddressHints(UniqueSortedSet* set, bool replace)
{
    // Replacing with a null set just empties the hints; without replace, the new addresses join
    // the old ones.
    if (replace)
        m_addressHints->clear();
    if (set)
        m_addressHints->addAll(set);
}

bool GroupMemberRecord::isInBackoff(uint64_t tick) const
{
    // A lastAttempt of 0 means no failed attempt is on record. With lastAttempt 100 and backoff
    // 30, ticks up to 129 are in backoff and tick 130 is free. A linked member is never in
    // backoff.
    return !m_neighbor && lastAttempt && tick < lastAttempt + backoff;
}

Group::Group(RtmfpInstance* instance, GroupManager* manager, ByteBuffer* key, ByteBuffer* engineText, GroupEventListener* listener,
    void* attachment)
    : m_instance(instance)
    , m_manager(manager)
    , m_listener(listener)
    , m_attachment(attachment)
    , m_key(keepAlive(key))
    , m_engineText(keepAlive(engineText))
    , m_codec(instance->metadataCodec())
    , m_neighbors(makeRef<SortedMap>(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_members(makeRef<SortedMap>(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_ring(makeRef<IndexList>(retainListItem, releaseListItem))
    , m_ownAddresses(makeRef<UniqueSortedSet>(NetAddress::lessByHash, NetAddress::equalAddresses))
    , m_lastEvaluation(instance->now() - 1)
    , m_wanted(makeRef<RangeSet>())
    , m_held(makeRef<RangeSet>())
    , m_requested(makeRef<RangeSet>())
    , m_pendingRequests(makeRef<IndexList>(retainListItem, releaseListItem))
    , m_availability(makeRef<CountedRangeSet>())
    , m_streams(makeRef<SortedMap>(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_postings(makeRef<SortedMap>(ByteBuffer::lessByHash, ByteBuffer::equalContents))
    , m_fetchQueue(makeRef<IndexList>(retainListItem, releaseListItem))
    , m_fetchRotation(makeRef<IndexList>(retainListItem, releaseListItem))
    , m_announceRotation(makeRef<IndexList>(retainListItem, releaseListItem))
    , m_postingExpiry(makeRef<IndexList>(retainListItem, releaseListItem))
{
    // The first arc is set quietly: nobody listens yet.
    GroupEventListener* quiet = m_listener;
    // Computing the arc would otherwise call the listener with a group whose constructor has not
    // finished.
    m_listener = nullptr;
    recomputeCoverage();
    m_listener = quiet;
}

Group::~Group()
{
    stopPosting();
}

uint64_t Group::tick() const
{
    return m_instance->tick();
}

Uint256 Group::nearAddress() const
{
    return m_manager->nearAddress();
}

bool Group::start()
{
    // Both alarm callbacks capture this reference, so the group lives at least as long as its
    // alarms. Closing does not cancel them: the next run of each one sees isClosed, cancels itself
    // and so lets go of the group.
    RefPtr<Group> self = keepAlive(this);
    TaskAlarm* evaluation = m_instance->scheduleAlarm(int32_t(kEvaluationPeriod), int32_t(kEvaluationPeriod), [self](TaskAlarm* alarm, uint64_t) {
        if (self->isClosed()) {
            alarm->cancel();
            return;
        }
        // Set only while the callback runs, so that evaluate can move this alarm's next due time.
        // An evaluate called from elsewhere finds null and leaves the schedule alone.
        self->m_evaluationAlarm = alarm;
        self->evaluate();
        self->m_evaluationAlarm = nullptr;
    });
    if (!evaluation)
        return false;
    TaskAlarm* expiry = m_instance->scheduleAlarm(int32_t(kExpiryPeriod), int32_t(kExpiryPeriod), [self](TaskAlarm* alarm, uint64_t) {
        if (self->isClosed()) {
            alarm->cancel();
            return;
        }
        self->expireMembers();
    });
    // A start that fails must leave nothing running, so the alarm already scheduled is cancelled
    // before its reference is released.
    if (!expiry) {
        evaluation->cancel();
        RefCounted::release(evaluation);
        return false;
    }
    // The alarms live in the instance's list; the group does not keep them.
    RefCounted::release(evaluation);
    RefCounted::release(expiry);
    return true;
}

void Group::leave()
{
    // removeGroup may drop the last outside reference, so the group holds itself until the method
    // returns.
    RefPtr<Group> keep = keepAlive(this);
    // Set before the neighbours close: onNeighborClosed then skips the listener, and
    // recomputeCoverage returns at once instead of reporting arcs of a group being torn down.
    m_closed = true;
    // Walks a snapshot, since onNeighborClosed takes entries out of m_neighbors.
    for (const RefPtr<GroupNeighbor>& neighbor : valuesOf<GroupNeighbor>(*m_neighbors))
        neighbor->close();
    closeStreams();
    stopPosting();
    m_pendingRequests->clear();
    m_manager->removeGroup(this, *m_key);
}

void Group::close()
{
    RefPtr<Group> keep = keepAlive(this);
    // The flag is set before the listener is called, so a listener that closes the group again
    // gets no second notice. A group that went through leave first is never reported closed.
    if (!m_closed) {
        m_closed = true;
        if (m_listener)
            m_listener->onGroupClosed(this, m_attachment);
    }
    leave();
}

int32_t Group::neighborCount() const
{
    // The ring holds joined neighbours only; m_neighbors also counts those still opening.
    return m_ring->count();
}

std::vector<RefPtr<GroupNeighbor>> Group::ring() const
{
    return snapshotOf<GroupNeighbor>(*m_ring);
}

double Group::estimatedMemberCount() const
{
    std::vector<RefPtr<GroupNeighbor>> entries = ring();
    double n = double(entries.size());
    // The ring runs clockwise from the near address, so entries[1] is the second successor and
    // entries[size - 2] the second predecessor. The arc between them spans four gaps between
    // members. If it is 1/64 of the ring, the density gives 4 / (1/64) = 256 and the result is
    // 257. With fewer than four entries the result is the ring's size plus one.
    if (entries.size() >= 4) {
        Uint256 span;
        Uint256::subtract(entries[1]->address(), entries[entries.size() - 2]->address(), span);
        double fraction = Uint256::toFraction(span);
        if (fraction > 0)
            n = 4 / fraction;
    }
    return n + 1;
}

void Group::addOwnAddress(const void* socketAddress, int origin)
{
    if (!socketAddress)
        return;
    RefPtr<NetAddress> address = makeRef<NetAddress>();
    if (!address->setFromSockaddr(socketAddress))
        return;
    address->setOrigin(NetAddress::Origin(origin));
    m_ownAddresses->insert(address.get());
}

bool Group::ownAddresses(UniqueSortedSet* out) const
{
    if (!out)
        return false;
    for (const RefPtr<GroupNeighbor>& neighbor : ring()) {
        if (!neighbor->hasReportedAddress())
            continue;
        // A copy goes into the set, so a later change of the neighbour's reported address cannot
        // disturb the set's order. When an insert fails, out may already hold some addresses.
        RefPtr<NetAddress> reported = makeRef<NetAddress>();
        reported->copyFrom(&neighbor->reportedAddress());
        reported->setOrigin(neighbor->reportedAddress().origin());
        if (!out->insert(reported.get()))
            return false;
    }
    return out->addAll(m_ownAddresses.get());
}

GroupMemberRecord* Group::findMember(const ByteBuffer* peerKey, bool create)
{
    if (!peerKey)
        return nullptr;
    // The returned pointer is borrowed from m_members. A caller that may trigger removals while
    // using it must take its own reference, as addPeer does.
    if (auto* record = static_cast<GroupMemberRecord*>(m_members->get(peerKey)))
        return record;
    if (!create)
        return nullptr;
    Uint256 address;
    // The ring address is derived from the peer key, so a key the crypto adapter cannot turn into
    // an address gets no record, even with create set.
    if (!m_instance->cryptoAdapter()->groupAddressOf(peerKey->data(), peerKey->length(), &address))
        return nullptr;
    // The key is copied because it orders the map: a caller changing its own buffer later would
    // otherwise break lookups.
    RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
    key->appendBuffer(peerKey);
    RefPtr<GroupMemberRecord> record = makeRef<GroupMemberRecord>(key.get(), address, tick());
    if (!m_members->put(record.get(), key.get()))
        return nullptr;
    return record.get();
}

bool Group::markHeard(GroupMemberRecord* record, uint64_t when)
{
    if (!record)
        return false;
    // Returns true only for news. A record created at tick 50 and then reported heard at 40 takes
    // 40, because its first value was no real hearing; a second report of 40 is then refused.
    if ((record->flags & GroupMemberRecord::Heard) && record->lastHeard >= when)
        return false;
    record->lastHeard = when;
    record->flags = uint8_t((record->flags | GroupMemberRecord::Heard) & ~GroupMemberRecord::HintOnly);
    return true;
}

void Group::ringInsert(GroupNeighbor* neighbor)
{
    Uint256 near = nearAddress();
    // Keeps the ring in clockwise order from the near address, which estimatedMemberCount and
    // recomputeCoverage rely on. With near 10 and entries 20 and 40, address 30 goes before 40,
    // while address 5 lies beyond both and is appended.
    for (int32_t handle = m_ring->next(IndexList::kHead); handle > 0; handle = m_ring->next(handle)) {
        auto* entry = itemAs<GroupNeighbor>(m_ring->itemAt(handle));
        if (Uint256::inArc(near, entry->address(), neighbor->address())) {
            m_ring->insertBefore(neighbor, handle);
            return;
        }
    }
    m_ring->append(neighbor);
}

void Group::ringRemove(GroupNeighbor* neighbor)
{
    int32_t handle = m_ring->find(neighbor);
    if (handle > 0)
        m_ring->removeAt(handle);
}

void Group::onNeighborJoined(GroupNeighbor* neighbor, const ByteBuffer* peerKey)
{
    // The listener may close the group from its callback, so a reference is held throughout.
    RefPtr<Group> keep = keepAlive(this);
    uint64_t now = tick();
    GroupMemberRecord* record = findMember(peerKey, true);
    // If no address can be derived from the key there is no record, yet the neighbour still enters
    // the ring and the rotations.
    if (record) {
        // A successful join wipes out the doubling that earlier failures built up in
        // onNeighborClosed.
        record->backoff = GroupMemberRecord::kInitialBackoff;
        record->neighborSince = now;
        if (!(record->flags & GroupMemberRecord::Heard) || record->lastHeard < now) {
            record->lastHeard = now;
            record->flags |= GroupMemberRecord::Heard;
        }
        record->flags = uint8_t((record->flags | GroupMemberRecord::JoinedNeighbor) & ~GroupMemberRecord::HintOnly);
        record->setNeighbor(neighbor);
    }
    ringInsert(neighbor);
    for (const RefPtr<MulticastStream>& stream : streams())
        stream->ensurePartner(neighbor);
    m_fetchRotation->append(neighbor);
    m_announceRotation->append(neighbor);
    // The listener comes last, when ring, streams and rotations already include the neighbour, so
    // it may query the group or close it. The certificate is released right after the call.
    if (m_closed || !m_listener)
        return;
    RecvFlow* control = neighbor->controlRecvFlow();
    PeerCertificate* certificate = control ? control->farCertificate() : nullptr;
    m_listener->onNeighborJoined(this, m_attachment, neighbor->address(), certificate);
    m_instance->cryptoAdapter()->releaseCertificate(certificate);
}

void Group::onNeighborClosed(GroupNeighbor* neighbor, const ByteBuffer* peerKey, bool hadJoined)
{
    RefPtr<Group> keep = keepAlive(this);
    // The map and the member record may hold the last references to the neighbour, and both are
    // dropped below while it is still in use.
    RefPtr<GroupNeighbor> keepNeighbor = keepAlive(neighbor);
    // The key may by now belong to another neighbour, or to none. A late close must not unlink the
    // current one, so only the coverage is refreshed.
    if (m_neighbors->get(peerKey) != neighbor) {
        recomputeCoverage();
        return;
    }
    m_neighbors->remove(peerKey);
    GroupMemberRecord* record = findMember(peerKey, false);
    if (record && record->neighbor() == neighbor) {
        record->setNeighbor(nullptr);
        record->flags &= uint8_t(~GroupMemberRecord::JoinedNeighbor);
    }
    for (const RefPtr<MulticastStream>& stream : streams())
        stream->closePartnerOf(neighbor);
    // A neighbour that never joined is in neither the ring nor the rotations, so only its record
    // changes. The backoff doubles before it is used: the first failure after a join waits twice
    // kInitialBackoff, within kLongestBackoff. Losing a joined neighbour adds no wait.
    if (!hadJoined) {
        if (record) {
            record->backoff = std::min(record->backoff * 2, GroupMemberRecord::kLongestBackoff);
            record->lastAttempt = tick();
        }
        recomputeCoverage();
        return;
    }
    ringRemove(neighbor);
    for (IndexList* rotation : { m_fetchRotation.get(), m_announceRotation.get() }) {
        int32_t handle = rotation->find(neighbor);
        if (handle > 0)
            rotation->removeAt(handle);
    }
    if (!m_closed && m_listener) {
        RecvFlow* control = neighbor->controlRecvFlow();
        PeerCertificate* certificate = control ? control->farCertificate() : nullptr;
        m_listener->onNeighborLeft(this, m_attachment, neighbor->address(), certificate);
        m_instance->cryptoAdapter()->releaseCertificate(certificate);
    }
    recomputeCoverage();
}

bool Group::ensureNeighbor(const ByteBuffer* peerKey)
{
    if (!peerKey || m_closed)
        return false;
    // True means a neighbour exists, not that it has joined: one still opening counts too.
    if (m_neighbors->get(peerKey))
        return true;
    RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
    key->appendBuffer(peerKey);
    RefPtr<GroupNeighbor> neighbor = makeRef<GroupNeighbor>(this, key.get());
    // The neighbour is entered before its flow opens, because onNeighborClosed ignores a neighbour
    // the map does not hold.
    if (!m_neighbors->put(neighbor.get(), key.get()))
        return false;
    return neighbor->openControlFlow(nullptr);
}

bool Group::acceptNeighbor(RecvFlow* incoming, bool addressed)
{
    Session* session = incoming ? incoming->session() : nullptr;
    if (!session || m_closed)
        return false;
    CryptoAdapter* crypto = m_instance->cryptoAdapter();
    uint8_t* identity = nullptr;
    uint32_t length = 0;
    // The identity buffer belongs to this method and is freed on both paths. An empty identity is
    // refused, as it could not serve as a key.
    if (!crypto->identityOfCertificate(session->farCertificate(), &identity, &length) || !length) {
        cryptoFree(identity);
        return false;
    }
    RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
    key->append(identity, length);
    cryptoFree(identity);
    RefPtr<GroupNeighbor> neighbor = keepAlive(static_cast<GroupNeighbor*>(m_neighbors->get(key.get())));
    // A neighbour already known under this identity is reused, so two ends that open to each other
    // at once share one neighbour.
    if (!neighbor) {
        neighbor = makeRef<GroupNeighbor>(this, key.get());
        if (!m_neighbors->put(neighbor.get(), key.get()))
            return false;
        if (!neighbor->openControlFlow(incoming))
            return false;
    }
    // An incoming flow that is not addressed returns false, but the neighbour made above stays and
    // its own control flow has been opened.
    return addressed && neighbor->bindControlFlow(incoming);
}

bool Group::checkAuthorization(RecvFlow* incoming, const uint8_t* proof, uint32_t length) const
{
    // A group without an engine text asks for no proof and admits anyone.
    if (!m_engineText)
        return true;
    if (!incoming)
        return false;
    uint8_t nonce[256];
    uint32_t nonceLength = incoming->copyNearNonce(nonce, sizeof nonce);
    uint8_t expected[CryptoAdapter::kHashLength];
    // The proof is an HMAC keyed with the engine text over this session's near nonce, so a proof
    // made for one nonce does not fit another. A missing nonce, or one longer than the buffer, is
    // refused.
    if (!nonceLength || nonceLength > sizeof nonce
        || !m_instance->cryptoAdapter()->hmacSha256(m_engineText->data(), m_engineText->length(), nonce, nonceLength, expected))
        return false;
    // The length is checked first, as the comparison reads a full hash from proof. Its constant
    // time keeps the duration from telling how many bytes agree.
    return length == sizeof expected && proof && equalInConstantTime(expected, proof, sizeof expected);
}

bool Group::addPeer(const ByteBuffer* peerKey, NetAddress* const* addresses, uint32_t count, int mode)
{
    GroupMemberRecord* record = findMember(peerKey, true);
    if (!record)
        return false;
    RefPtr<GroupMemberRecord> keep = keepAlive(record);
    // Addresses are taken as hints only when the member is unlinked and has none yet; existing
    // hints are not replaced.
    if (!record->neighbor() && !record->addressHints().size()) {
        for (uint32_t i = 0; i < count; ++i) {
            if (addresses[i])
                record->addressHints().insert(addresses[i]);
        }
    }
    // Having been heard outweighs a hint: a Heard member is not turned back into a hint-only one.
    if (!(record->flags & GroupMemberRecord::Heard)) {
        record->flags = uint8_t(mode == 2 ? record->flags | GroupMemberRecord::HintOnly : record->flags & ~GroupMemberRecord::HintOnly);
    }
    // The latest call decides: a member added with mode 1 and later with mode 2 loses its mark,
    // and with it the exemption from expiry.
    record->flags = uint8_t(mode == 1 ? record->flags | GroupMemberRecord::AddedExplicitly : record->flags & ~GroupMemberRecord::AddedExplicitly);
    if (mode == 2)
        return true;
    if (!ensureNeighbor(peerKey))
        return false;
    // Looked up again rather than assumed, since ensureNeighbor reports only success. The given
    // addresses are tried even when the neighbour existed before.
    auto* neighbor = static_cast<GroupNeighbor*>(m_neighbors->get(peerKey));
    if (neighbor && neighbor->controlSendFlow() && count)
        neighbor->controlSendFlow()->openSessions(addresses, count, 0, 0);
    return true;
}

// Adds to out without clearing it. The order of the passes matters: each one skips members already
// taken, and the last sizes itself by what the earlier ones left.
bool Group::chooseMembers(Records* out, const Uint256& centre, ChoiceMode mode)
{
    if (!out)
        return false;
    uint64_t now = tick();
    Uint256 near = nearAddress();
    bool aroundNear = Uint256::equals(centre, near);
    Records all = valuesOf<GroupMemberRecord>(*m_members);
    auto joined = [](const GroupMemberRecord& r) { return r.neighbor() && r.neighbor()->isJoined(); };
    auto passes = [&](const GroupMemberRecord& r) { return mode == AmongNeighbors ? joined(r) : !r.isInBackoff(now); };

    // Explicitly added members, around near only.
    if (aroundNear) {
        for (const RefPtr<GroupMemberRecord>& r : all) {
            if (!(r->flags & GroupMemberRecord::AddedExplicitly))
                continue;
            bool wanted = mode == AmongNeighbors ? joined(*r) : (r->neighbor() || !r->isInBackoff(now));
            if (wanted)
                putInto(out, r.get());
        }
    }
    Records candidates;
    // Around the near address stale members remain candidates; around any other centre they are
    // left out.
    for (const RefPtr<GroupMemberRecord>& r : all) {
        if (passes(*r) && (aroundNear || !isStale(*r, now)))
            candidates.push_back(r);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&centre](const RefPtr<GroupMemberRecord>& a, const RefPtr<GroupMemberRecord>& b) {
        return Uint256::lessThan(clockwiseDistance(centre, a->address()), clockwiseDistance(centre, b->address()));
    });
    if (candidates.empty())
        return true;
    Records saved = candidates;
    GroupMemberRecord* nearestSuccessor = candidates.front().get();

    // Successors, then predecessors.
    size_t front = 0;
    // Up to three successors come from the front, passing over a member at the centre itself, then
    // up to three predecessors from the back. With five candidates, none at the centre, indices 0
    // to 2 are taken, then 4 and 3; back > front stops the two ends from overlapping.
    for (int taken = 0; front < candidates.size() && taken < 3; ++front) {
        if (Uint256::equals(candidates[front]->address(), centre))
            continue;
        putInto(out, candidates[front].get());
        ++taken;
    }
    for (size_t back = candidates.size(), taken = 0; back > front && taken < 3; ++taken)
        putInto(out, candidates[--back].get());

    // Fingers at halving distances around the ring.
    for (int k = 1; k <= 256; ++k) {
        Uint256 offset;
        offset.setFraction(std::ldexp(1.0, -k));
        Uint256 target;
        Uint256::add(centre, offset, target);
        GroupMemberRecord* nearest = nullptr;
        Uint256 best;
        for (const RefPtr<GroupMemberRecord>& r : all) {
            // A linked member qualifies in either mode, joined or not; an unlinked one only when
            // connecting and out of backoff.
            if (!r->neighbor() && !(mode == ToConnect && !r->isInBackoff(now)))
                continue;
            Uint256 distance;
            Uint256::ringDistance(r->address(), target, distance);
            if (!nearest || Uint256::lessThan(distance, best)) {
                nearest = r.get();
                best.assign(distance);
            }
        }
        if (!nearest || nearest == nearestSuccessor)
            break;
        putInto(out, nearest);
    }

    // The fastest joined neighbours; crowded ones only now and then, and only around near.
    Records fastest;
    for (const RefPtr<GroupMemberRecord>& r : all) {
        if (joined(*r))
            fastest.push_back(r);
    }
    std::stable_sort(fastest.begin(), fastest.end(), [&centre](const RefPtr<GroupMemberRecord>& a, const RefPtr<GroupMemberRecord>& b) {
        uint32_t rttA = rttOf(*a);
        uint32_t rttB = rttOf(*b);
        // Equal round trips go to the member farther from the centre, since the near ones are
        // mostly covered by the successors and predecessors.
        if (rttA != rttB)
            return rttA < rttB;
        Uint256 distanceA, distanceB;
        Uint256::ringDistance(a->address(), centre, distanceA);
        Uint256::ringDistance(b->address(), centre, distanceB);
        return Uint256::lessThan(distanceB, distanceA);
    });
    uint32_t fastestTaken = 0;
    for (const RefPtr<GroupMemberRecord>& r : fastest) {
        if (fastestTaken >= kTargetNeighbors)
            break;
        if (contains(*out, r.get()))
            continue;
        if (isCrowdedRecord(*r) && !(aroundNear && m_manager->randomUnit() < 0.9))
            continue;
        putInto(out, r.get());
        ++fastestTaken;
    }

    // A few random extras among the fresh candidates.
    Records fresh;
    for (const RefPtr<GroupMemberRecord>& r : saved) {
        if (!isStale(*r, now))
            fresh.push_back(r);
    }
    // Signed, because out may also hold stale members and so outnumber the fresh ones; then no
    // extras are drawn.
    int64_t spare = int64_t(fresh.size()) - int64_t(out->size());
    if (spare > 0) {
        // At least 1 even when the fast pass filled its quota, as fastestTaken never exceeds
        // kTargetNeighbors.
        uint32_t wanted = kTargetNeighbors - fastestTaken + 1;
        uint32_t added = 0;
        for (const RefPtr<GroupMemberRecord>& r : fresh) {
            if (added >= wanted)
                break;
            if (contains(*out, r.get()))
                continue;
            // With 4 wanted and 16 spare, each member not yet chosen passes with chance 1/4, about
            // 4 in all. With 4 or fewer spare, the chance reaches 1.
            if (m_manager->randomUnit() < double(wanted) / double(spare) && !isCrowdedRecord(*r)) {
                putInto(out, r.get());
                ++added;
            }
        }
    }
    return true;
}

void Group::connectWanted()
{
    Records wanted;
    if (!chooseMembers(&wanted, nearAddress(), ToConnect))
        return;
    Uint256 near = nearAddress();
    for (const RefPtr<GroupMemberRecord>& record : wanted) {
        // The near address is skipped because a record of this peer itself may be among the
        // members. A failed attempt is not reported; a later evaluation may choose the member
        // again.
        if (!record->neighbor() && !Uint256::equals(record->address(), near))
            ensureNeighbor(&record->peerKey());
    }
}

void Group::onMemberListProcessed(GroupNeighbor*)
{
    // The first two member lists connect at once, so a new group need not wait for its next
    // evaluation. Later lists only feed the records.
    if (++m_memberListsProcessed <= 2)
        connectWanted();
}

void Group::evaluate()
{
    RefPtr<Group> keep = keepAlive(this);
    if (m_closed)
        return;
    uint64_t now = m_instance->now();
    if (m_evaluationAlarm) {
        // Must read m_lastEvaluation before it is overwritten below. With a period of 1000, the
        // last run at 0 and now at 400, 600 remain and the next run falls 600 to 1600 from now. A
        // late run gives a negative remainder, hence the signed type, which the clamp turns into
        // 0.
        int64_t untilDue = int64_t(m_lastEvaluation + kEvaluationPeriod) - int64_t(now);
        int64_t delay = std::clamp<int64_t>(untilDue, 0, kEvaluationPeriod) + int64_t(m_manager->randomUnit() * kEvaluationPeriod);
        m_evaluationAlarm->setDue(now + uint64_t(delay));
    }
    m_lastEvaluation = now;
    connectWanted();

    // One joined neighbour, drawn at random, is asked for its member list.
    uint32_t pick = uint32_t(m_manager->randomUnit() * double(m_ring->count()));
    uint32_t seen = 0;
    for (const RefPtr<GroupNeighbor>& neighbor : valuesOf<GroupNeighbor>(*m_neighbors)) {
        if (!neighbor->isJoined())
            continue;
        // seen rises for joined neighbours only, so a pick of 2 means the third joined one. With
        // an empty ring nobody is asked.
        if (seen++ == pick) {
            neighbor->sendMemberList(true);
            break;
        }
    }

    // Trim: neighbours the choice no longer wants are kept alive or, when there are far too
    // many, sometimes dropped.
    Records wanted;
    if (!chooseMembers(&wanted, nearAddress(), AmongNeighbors))
        return;
    double wantedCount = double(wanted.size());
    double neighborTotal = double(m_neighbors->size());
    // With 10 wanted, the group calls itself crowded from 26 neighbours and starts dropping from
    // 31. The total includes neighbours that have not joined, though only joined ones are trimmed.
    m_crowded = wantedCount * 2.5 < neighborTotal;
    double dropChance = wantedCount * 3 < neighborTotal ? 0.1 : 0;
    for (const RefPtr<GroupNeighbor>& neighbor : valuesOf<GroupNeighbor>(*m_neighbors)) {
        if (!neighbor->isJoined())
            continue;
        bool isWanted = std::any_of(wanted.begin(), wanted.end(), [&](const RefPtr<GroupMemberRecord>& r) { return r->neighbor() == neighbor.get(); });
        if (isWanted)
            continue;
        if (m_manager->randomUnit() < dropChance)
            neighbor->dropIfOld();
        else
            neighbor->keepalive();
    }
}

void Group::expireMembers()
{
    RefPtr<Group> keep = keepAlive(this);
    if (m_closed)
        return;
    uint64_t now = tick();
    Records unlinked;
    for (const RefPtr<GroupMemberRecord>& r : valuesOf<GroupMemberRecord>(*m_members)) {
        if (!r->neighbor())
            unlinked.push_back(r);
    }
    // Longest silent first, so the random thinning below falls on the members least likely to be
    // of use.
    std::stable_sort(unlinked.begin(), unlinked.end(), [](const RefPtr<GroupMemberRecord>& a, const RefPtr<GroupMemberRecord>& b) {
        return a->lastHeard < b->lastHeard;
    });
    size_t crowd = unlinked.size();
    // Thinning needs at least 20 unlinked members and at least twice as many as there are
    // neighbours. With 40 unlinked and 21 neighbours, 40 < 42 and nothing is thinned.
    if (crowd < 20 || crowd < 2 * size_t(m_neighbors->size()))
        crowd = 0;
    // Rounded up to whole ticks: a lifetime of 1500 becomes 2. Widening first keeps the added 999
    // from overflowing.
    uint64_t lifetimeTicks = (uint64_t(m_memberLifetime) + 999) / 1000;
    size_t removed = 0;
    for (const RefPtr<GroupMemberRecord>& r : unlinked) {
        if (r->flags & GroupMemberRecord::AddedExplicitly)
            continue;
        bool expired = r->lastHeard + lifetimeTicks < now;
        // With a crowd of 40, unexpired members go with a chance of about 1/4 until 5 are removed.
        // Expired ones count towards those 5 but are themselves removed without limit.
        if (!expired && removed < crowd / 8)
            expired = m_manager->random() < uint32_t(0.25 * GroupManager::randomMax());
        if (expired) {
            m_members->remove(&r->peerKey());
            ++removed;
        }
    }
}

void Group::setReceiveMode(uint32_t mode)
{
    if (mode != m_receiveMode) {
        m_receiveMode = mode;
        for (const RefPtr<GroupNeighbor>& neighbor : ring())
            neighbor->sendModeFlag();
    }
    // Run even when the mode is unchanged; it notifies the listener only if the arc really moves.
    recomputeCoverage();
}

void Group::recomputeCoverage()
{
    if (m_closed)
        return;
    Uint256 near = nearAddress();
    Uint256 from;
    Uint256 to;
    if (m_receiveMode == Exact) {
        from.assign(near);
        to.assign(near);
    } else {
        GroupNeighbor* first = nullptr;
        GroupNeighbor* last = nullptr;
        // In ring order the first match is the nearest successor in nearest mode and the last
        // match the nearest predecessor. With a single match both are the same neighbour.
        for (const RefPtr<GroupNeighbor>& neighbor : ring()) {
            if (!(neighbor->flags() & GroupNeighbor::NearestMode))
                continue;
            if (!first)
                first = neighbor.get();
            last = neighbor.get();
        }
        if (first) {
            Uint256 span;
            Uint256 half;
            // Each border lies halfway to the neighbour on that side: with near 100, predecessor
            // 80 and successor 140, the arc runs from 90 to 120.
            Uint256::subtract(near, last->address(), span);
            Uint256::halve(span, half);
            Uint256::subtract(near, half, from);
            Uint256::subtract(first->address(), near, span);
            Uint256::halve(span, half);
            Uint256::add(near, half, to);
        } else {
            // With no such neighbour the arc is the whole ring, starting at the opposite point and
            // ending one short of it. On a ring of 256 with near 10, it runs from 138 round to
            // 137.
            Uint256 opposite;
            opposite.setHalf();
            Uint256::add(near, opposite, from);
            Uint256 one;
            one.setOne();
            Uint256::subtract(from, one, to);
        }
    }
    if (Uint256::equals(from, m_coverageFrom) && Uint256::equals(to, m_coverageTo))
        return;
    // Stored before the listener is called, so it sees the new arc, and a nested recomputation
    // that finds the same arc returns quietly.
    m_coverageFrom.assign(from);
    m_coverageTo.assign(to);
    if (m_listener)
        m_listener->onCoverageChanged(this, m_attachment);
}

} // namespace peer
