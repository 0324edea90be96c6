#pragma once

// A net stream published or played inside a group travels as numbered fragments that members
// exchange among themselves. MulticastStream is one such stream in one group: the window of
// fragments this node holds or still expects, the availability it tells its partners (one
// MulticastPartner per neighbour), the push requests that ask partners to forward an eighth of
// the numbers each, the fetches of fragments nobody pushed, and the forwarding of fragments to
// partners that asked for them. Its two ends (MulticastStreamEnds.h) produce the fragments or
// deliver them as messages.
//
// Lives on the protocol thread. The stream holds its partners and fragments; partners and
// fragments point back without a reference, and every pointer to a partner is dropped when it
// closes. Alarms capture the stream and are cancelled when it closes or goes.

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RefCounted.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace peer {

class Group;
class GroupNeighbor;
class IndexList;
class MulticastPartner;
class MulticastStream;
class MulticastStreamPublisher;
class MulticastStreamSubscriber;
class RangeSet;
class TaskAlarm;
struct MulticastStreamDescriptor;

// The partners known to hold a fragment, or asked for it. A stream keeps thousands of
// fragments, each with two such sets, so a set is small: every partner has a slot number in
// its stream (MulticastPartner::slot, the lowest free one when it is made, few as there are
// neighbours), and the first 64 slots are bits of one word; only partners of later slots, of
// a stream with more partners than that, spill into an array of their own. A partner's bits are
// cleared from the stream's records when it closes, before its slot can serve another.
class MulticastPartnerSet {
public:
    static constexpr uint32_t kMaskSlots = 64;

    // False when the partner is in already.
    bool insert(MulticastPartner* partner);
    void erase(MulticastPartner* partner);
    size_t count(MulticastPartner* partner) const;
    bool empty() const { return !m_mask && (!m_overflow || m_overflow->empty()); }
    size_t size() const { return size_t(__builtin_popcountll(m_mask)) + (m_overflow ? m_overflow->size() : 0); }
    void clear()
    {
        m_mask = 0;
        m_overflow.reset();
    }

private:
    bool insertBeyondMask(MulticastPartner* partner);

    uint64_t m_mask { 0 };
    std::unique_ptr<std::vector<MulticastPartner*>> m_overflow;
};

// A run of memory holding the data of consecutive fragments of a stream.
class MulticastFragmentSlab : public RefCounted {
public:
    static constexpr uint32_t kSize = 65536;
    MulticastFragmentSlab();
    ~MulticastFragmentSlab() override;
    bool isValid() const { return m_memory; }
    // Room for the bytes at the end of what the slab holds; null when they do not fit.
    uint8_t* take(uint32_t length);
    void reset() { m_used = 0; }

private:
    uint8_t* m_memory { nullptr };
    uint32_t m_used { 0 };
};

// Where a stream keeps its fragments' data. Fragments come and go in number order, so the slabs
// fill one after the other and empty as the window passes them: the oldest one that no fragment
// holds takes the next fragments. The window's data then lands in memory the stream
// already has, packed, instead of a heap item of its own per fragment.
class MulticastFragmentStore {
public:
    // A copy of the bytes that stays while the holder keeps its slab; null when none can be had
    // (the caller keeps the bytes itself).
    const uint8_t* keep(const uint8_t* bytes, uint32_t length, RefPtr<MulticastFragmentSlab>* holder);
    void clear() { m_slabs.clear(); }
    size_t slabCount() const { return m_slabs.size(); }

private:
    RefPtr<MulticastFragmentSlab> takeFreeSlab();

    // Oldest first; the last one is being filled.
    std::deque<RefPtr<MulticastFragmentSlab>> m_slabs;
};

// The bytes a record holds: a view of its slab or of memory of its own.
class MulticastFragmentData {
public:
    MulticastFragmentData(const uint8_t* bytes, uint32_t length)
        : m_bytes(bytes)
        , m_length(length)
    {
    }
    const uint8_t* data() const { return m_bytes; }
    uint32_t length() const { return m_length; }

private:
    const uint8_t* m_bytes;
    uint32_t m_length;
};

// One numbered fragment of a stream: held (with its data) or only known to be held by partners.
// A stream keeps some ten thousand records, looked up by number for every fragment, availability
// and fetch: what those lookups read (number, creation time, holders, fetch, state) lies in the
// record's first 64 bytes, and the data is a pointer and a length rather than a buffer object.
class MulticastFragment : public RefCounted {
public:
    MulticastFragment(MulticastStream* stream, uint64_t sequence, uint64_t created);
    ~MulticastFragment() override;
    // The record of another number of the same stream, as a new one: a record let go of serves
    // again instead of memory of its own per fragment.
    void reuse(uint64_t sequence, uint64_t created);
    // Forgets what it held of its number (data and slab, flags, holders, fetch), as a record
    // set aside for reuse.
    void letGo();

    uint64_t sequence() const { return m_sequence; }
    uint64_t created() const { return m_created; }
    bool isHeld() const { return m_held; }
    uint8_t flags() const { return m_flags; }
    uint64_t toFollow() const { return m_toFollow; }
    MulticastFragmentData data() const { return { m_bytes, m_length }; }
    // The slab the data lies in; null for data kept on its own. The data stays unchanged there
    // while the slab is retained, so a flow may send it from where it lies.
    MulticastFragmentSlab* slab() const { return m_slab.get(); }
    bool gaveUp() const { return m_gaveUp; }
    void setGaveUp() { m_gaveUp = true; }
    bool isFetching() const { return m_fetchId; }
    MulticastPartner* fetchPartner() const { return m_fetchPartner; }
    // The stream's number of the fetch under way; 0 when none is.
    uint64_t fetchId() const { return m_fetchId; }

    // The partners known to hold it, and those asked for it.
    MulticastPartnerSet& holders() { return m_holders; }
    const MulticastPartnerSet& fetchedFrom() const { return m_fetchedFrom; }

    // Takes the data the first time (a duplicate only adds its partner to the holders); true when
    // the data was new.
    bool setData(MulticastPartner* partner, uint8_t flags, uint64_t toFollow, const uint8_t* bytes, uint32_t length);
    // A fetch from the partner: it times out after the timeout unless the fragment comes first.
    bool startFetch(MulticastPartner* partner, int32_t timeout);
    void cancelFetch();
    // The fetch under way ended without the fragment.
    void timeOutFetch();
    // The partner closed: it holds and serves nothing more.
    void forgetPartner(MulticastPartner* partner);

private:
    void releaseData();

    // Read by every lookup.
    uint32_t m_length { 0 };
    uint64_t m_sequence;
    uint64_t m_created;
    MulticastPartnerSet m_holders;
    uint64_t m_fetchId { 0 };
    uint8_t m_flags { 0 };
    bool m_held { false };
    bool m_gaveUp { false };
    // The data lies in memory of its own (cryptoMalloc), not in a slab.
    bool m_ownsData { false };
    // Read when the data is taken, sent or delivered, and by fetches.
    uint64_t m_toFollow { 0 };
    const uint8_t* m_bytes { nullptr };
    // The slab the data lies in (none for data kept on its own); it outlives the view of it.
    RefPtr<MulticastFragmentSlab> m_slab;
    MulticastStream* m_stream;
    MulticastPartnerSet m_fetchedFrom;
    MulticastPartner* m_fetchPartner { nullptr };
};

// The records of a stream by number. Numbers come close together (the window of a stream, and
// availability clipped to it), so the records sit in an array used as a ring, the slot of a
// number being the number modulo its size: a lookup is one index, a new record at the top or
// bottom makes no node, and the walks in number order read neighbouring slots. The array grows
// (by powers of two) to cover the numbers from the lowest record to the highest, which the
// stream keeps within kLargestSpan.
class MulticastFragmentTable {
public:
    static constexpr uint64_t kLargestSpan = 131072;

    bool empty() const { return !m_count; }
    size_t size() const { return m_count; }
    // Of the records held; 0 when there are none.
    uint64_t lowest() const { return m_lowest; }
    uint64_t highest() const { return m_highest; }
    MulticastFragment* find(uint64_t sequence) const
    {
        if (!m_count || sequence < m_lowest || sequence > m_highest)
            return nullptr;
        return slot(sequence).get();
    }
    // Whether a record of the number could join without the records spanning more than
    // kLargestSpan numbers.
    bool fits(uint64_t sequence) const
    {
        if (!m_count)
            return true;
        return std::max(sequence, m_highest) - std::min(sequence, m_lowest) < kLargestSpan;
    }
    // The record must fit and its number be free.
    void insert(RefPtr<MulticastFragment> record);
    // The record of the lowest number at or above (after: above) the number, or of the highest
    // number below it; null when there is none.
    MulticastFragment* atOrAbove(uint64_t sequence) const;
    MulticastFragment* after(uint64_t sequence) const { return sequence < m_highest ? atOrAbove(sequence + 1) : nullptr; }
    MulticastFragment* before(uint64_t sequence) const;
    // Takes out the records numbered up to the number, lowest first; each is passed to the
    // function, which may keep it, before the table lets go of it.
    template<typename Visit>
    void removeThrough(uint64_t sequence, Visit visit)
    {
        if (!m_count || sequence < m_lowest)
            return;
        uint64_t last = std::min(sequence, m_highest);
        for (uint64_t number = m_lowest;; ++number) {
            RefPtr<MulticastFragment> record = std::move(slot(number));
            if (record) {
                --m_count;
                visit(record);
            }
            if (number == last || !m_count)
                break;
        }
        if (!m_count) {
            m_lowest = m_highest = 0;
            return;
        }
        m_lowest = last + 1;
        while (!slot(m_lowest))
            ++m_lowest;
    }
    void clear();
    // Every record, kept alive by the array: callers may change the table while walking it.
    std::vector<RefPtr<MulticastFragment>> snapshot() const;

private:
    RefPtr<MulticastFragment>& slot(uint64_t sequence) { return m_slots[size_t(sequence & (m_slots.size() - 1))]; }
    const RefPtr<MulticastFragment>& slot(uint64_t sequence) const { return m_slots[size_t(sequence & (m_slots.size() - 1))]; }
    void growTo(uint64_t span);

    std::vector<RefPtr<MulticastFragment>> m_slots;
    size_t m_count { 0 };
    uint64_t m_lowest { 0 };
    uint64_t m_highest { 0 };
};

// Numbers of a stream (those it holds, those a partner's availability entered), as disjoint
// ascending ranges (first, last) in an array, no two touching. Fragments that come late
// (fetched ones, seconds after the pushed ones around them) land among many ranges: a binary
// search would find their place, but entering each would move every range above it, hundreds
// of them a minute into a stream. So numbers among the ranges wait aside and join them in one
// pass over the array when the ranges are read (for availability, some times a second), or when
// many wait; numbers above every range, most of them, are entered at once. No range is an
// object of its own.
class MulticastNumberRanges {
public:
    using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
    // Numbers among the ranges that may wait before they are merged in.
    static constexpr size_t kWaitingLimit = 256;

    bool empty() const { return m_ranges.empty() && m_waiting.empty(); }
    const Ranges& ranges() const
    {
        settle();
        return m_ranges;
    }
    void add(uint64_t number) { add(number, number); }
    // Ignored when last < first.
    void add(uint64_t first, uint64_t last);
    // Every number of disjoint ascending ranges, in one pass over both: ranges that fall among
    // many held ones are merged in, instead of each moving the ranges above it.
    void addAll(const Ranges& ranges);
    // Takes out every number up to the given one.
    void removeThrough(uint64_t number);
    void clear()
    {
        m_ranges.clear();
        m_waiting.clear();
    }

private:
    // Merges the waiting numbers in.
    void settle() const;
    // Merges disjoint ascending ranges into the array in one pass.
    void merge(const Ranges& ranges) const;

    mutable Ranges m_ranges;
    // What a merge writes, then swapped with the ranges: its memory serves the next merge.
    mutable Ranges m_merged;
    // Runs among the ranges, in the order they came, and a number at or below the lowest of them.
    mutable Ranges m_waiting;
    uint64_t m_waitingFloor { 0 };
};

// The figures of a stream's exchange with its partners.
struct MulticastCounters {
    uint64_t bytesPushedToPeers { 0 };
    uint64_t fragmentsPushedToPeers { 0 };
    uint64_t bytesRequestedByPeers { 0 };
    uint64_t fragmentsRequestedByPeers { 0 };
    uint64_t bytesPushedFromPeers { 0 };
    uint64_t fragmentsPushedFromPeers { 0 };
    uint64_t bytesRequestedFromPeers { 0 };
    uint64_t fragmentsRequestedFromPeers { 0 };
};

// The six settings a script gives a group stream, in milliseconds where they are times.
struct MulticastSettings {
    uint32_t pushNeighborLimit { 4 };
    uint32_t windowDuration { 8000 };
    uint32_t relayMarginDuration { 2000 };
    uint32_t availabilityUpdatePeriod { 100 };
    uint32_t fetchPeriod { 2500 };
    bool availabilitySendToAll { false };
};

// The current byte rates summed over a stream's partners.
struct MulticastRates {
    double fragmentSend { 0 };
    double controlSend { 0 };
    double fragmentReceive { 0 };
    double controlReceive { 0 };
};

class MulticastStream : public RefCounted {
public:
    static constexpr uint32_t kPartnerRateWindow = 5000;
    static constexpr uint32_t kShortestWindow = 40;
    static constexpr uint32_t kRemovalDelay = 900000;
    static constexpr int32_t kPushRequestPeriod = 1950;
    static constexpr int32_t kFetchStartLimit = 1000;
    // Records kept: numbers further below the highest seen are dropped.
    static constexpr uint64_t kRecordWindow = 32768;
    // Entries of ended fetches wait for their time, which a session's long retransmission
    // timeout can make minutes: once the queue of fetch time-outs reaches this size it keeps
    // only the fetches under way, and may grow to twice their number before the next such pass.
    static constexpr size_t kFetchTimeoutSlack = 4096;
    // Records kept to serve again: a relay alarm lets go of some hundreds at once.
    static constexpr size_t kSpareRecords = 1024;
    // The engine's clock wraps at 32 bits and tells earlier from later only within 2^31 ms: a
    // time a setting or a peer gives (up to 2^32 - 1 ms) is waited for at most this long, or an
    // alarm would come due at once, again and again.
    static constexpr uint32_t kLongestSpan = 0x3fffffff;
    static uint32_t timeSpan(uint64_t ms) { return uint32_t(std::min<uint64_t>(ms, kLongestSpan)); }

    explicit MulticastStream(Group* group);
    ~MulticastStream() override;

    virtual MulticastStreamPublisher* asPublisher() { return nullptr; }
    virtual MulticastStreamSubscriber* asSubscriber() { return nullptr; }
    // A partner's availability (or numbers heard of otherwise, from no partner).
    void onAvailability(MulticastPartner* partner, const RangeSet& available);
    // The same as ascending disjoint ranges, not empty; the ends look at them first.
    virtual void takeAvailability(MulticastPartner* partner, const MulticastNumberRanges::Ranges& ranges);
    // The sequence may have advanced (with the new fragment, or none).
    virtual void deliver(MulticastFragment*) { }

    Group* group() const { return m_group.get(); }
    void* userContext() const { return m_userContext; }
    void setUserContext(void* context) { m_userContext = context; }
    bool isAttached() const { return m_attached; }
    bool isClosed() const { return m_closed; }
    const ByteBuffer* streamId() const { return m_streamId.get(); }
    uint32_t partnerRateWindow() const { return kPartnerRateWindow; }

    // The descriptor, completed with the stream ID and the settings on first use; null without a
    // stream ID or when it cannot be written.
    const ByteBuffer* descriptor();

    void setPushNeighborLimit(uint32_t limit) { m_settings.pushNeighborLimit = limit; }
    void setWindowDuration(uint32_t ms);
    void setRelayMarginDuration(uint32_t ms);
    virtual void setIdleTimeout(uint32_t ms);
    void setAvailabilityUpdatePeriod(uint32_t ms);
    void setFetchPeriod(uint32_t ms);
    void setAvailabilitySendToAll(bool all) { m_settings.availabilitySendToAll = all; }
    void setFallbackFetchMargin(uint32_t ms);
    void applySettings(const MulticastSettings& settings);
    const MulticastSettings& settings() const { return m_settings; }
    uint32_t idleTimeout() const { return m_idleTimeout; }
    uint32_t fallbackFetchMargin() const { return m_fallbackFetchMargin; }
    const MulticastCounters& counters() const { return m_counters; }
    MulticastCounters& counters() { return m_counters; }
    MulticastRates rates() const;

    // Closes every partner, empties the fragments and leaves the group.
    virtual void close();
    // Closes the stream 15 minutes from now.
    void closeLater();
    void startPushRequests();

    // Partners: one per joined neighbour.
    void ensurePartners();
    MulticastPartner* ensurePartner(GroupNeighbor* neighbor);
    MulticastPartner* partner(GroupNeighbor* neighbor, bool create);
    void closePartnerOf(GroupNeighbor* neighbor);
    // From a partner that closed.
    void forgetPartner(MulticastPartner* partner);
    size_t partnerCount() const { return m_partners.size(); }
    // The lowest slot no partner of the stream has, now taken; and a slot given back by a
    // partner that goes (MulticastPartnerSet).
    uint32_t takePartnerSlot();
    void releasePartnerSlot(uint32_t slot);
    void movePartnerToBackOfFetchOrder(MulticastPartner* partner);

    // The record of the number; creation is refused below the next number to deliver.
    MulticastFragment* fragment(uint64_t sequence, bool create);
    size_t fragmentCount() const { return m_fragments.size(); }
    const MulticastFragmentTable& records() const { return m_fragments; }
    // 0 new, 1 duplicate, -1 refused.
    int onFragment(MulticastPartner* partner, uint8_t flags, uint64_t sequence, uint64_t toFollow, const uint8_t* bytes,
        uint32_t length);
    void sendAvailability(MulticastPartner* partner);
    void dropBelow(uint64_t sequence);
    // An empty buffer for the next message a partner writes. Flows copy what is written, so the
    // one buffer (and its memory) serves every message of the stream's partners in turn.
    ByteBuffer& outgoingMessage();
    MulticastFragmentStore& fragmentStore() { return m_store; }
    // A fetch from the partner ended without the fragment.
    void onFetchTimeout(MulticastFragment* fragment, MulticastPartner* partner);
    // Queues the time-out of a fetch of the record, due after the timeout; the fetch's number
    // (never 0), or 0 when no alarm could be had.
    uint64_t queueFetchTimeout(const MulticastFragment& record, int32_t timeout);
    size_t queuedFetchTimeouts() const { return m_fetchTimeouts.size(); }
    // When the alarm of the fetches' time-outs is due next; 0 when none runs.
    uint64_t fetchTimeoutDue() const;

    const MulticastNumberRanges& received() const { return m_received; }
    uint64_t windowStart() const { return m_windowStart; }
    uint64_t nextToDeliver() const { return m_nextToDeliver; }
    uint64_t highestSeen() const { return m_highestSeen; }
    uint32_t duplicates() const { return m_duplicates; }
    uint64_t lastNewFragment() const { return m_lastNewFragment; }
    // Stops taking fragments from partners (a publisher is the source of its own).
    void setReceiveFromPeersDisabled(bool disabled) { m_receiveDisabled = disabled; }

protected:
    // What the ends set up: the stream ID, the descriptor as read or as begun, and the
    // settings a descriptor carries.
    void setStreamId(const uint8_t* bytes, uint32_t length);
    ByteBuffer& descriptorBuffer() { return *m_descriptor; }
    void markDescriptorComplete() { m_descriptorComplete = true; }
    void applyDescriptorSettings(const MulticastStreamDescriptor& settings);
    void setAttached(bool attached) { m_attached = attached; }
    void setClosed() { m_closed = true; }
    void setNextToDeliver(uint64_t sequence) { m_nextToDeliver = sequence; }
    void touchLastNewFragment() { m_lastNewFragment = now(); }
    uint64_t now() const;
    // Closes the partners but keeps the stream (and its ID in the group) until closeLater.
    void closePartners();
    // Restarts an alarm that runs: it fires now.
    static void restart(TaskAlarm* alarm);
    static void forget(TaskAlarm*& alarm);
    // Cancels every alarm of the stream: they capture it, and the instance that runs them may
    // go first. The ends add their own.
    virtual void stopAlarms();
    TaskAlarm* schedule(int32_t delay, int32_t period, void (MulticastStream::*task)(TaskAlarm*, uint64_t));

private:
    // A record as it was made: its number and creation time. The stream lists its records in the
    // order they were made, which is the order of their creation times whatever their numbers:
    // the records that grow older than a span are always the first ones of the list not yet
    // looked at.
    struct MadeRecord {
        uint64_t sequence;
        uint64_t created;
    };
    // What the window or relay alarm knows of the records by age: where in the list the next
    // record to grow older than its span is (the cursor, a position counted from the list's
    // first entry ever), the highest eligible record among those that did, and those that did
    // while not eligible, above it, which may become so (held, or delivered).
    struct AgeWatch {
        uint64_t span { 0 };
        uint64_t cursor { 0 };
        bool found { false };
        uint64_t sequence { 0 };
        std::vector<uint64_t> waiting;
        // The availability version and next number to deliver when the waiting ones were
        // looked at last: while both stay, none of them became eligible.
        uint64_t checkedVersion { 0 };
        uint64_t checkedDelivered { 0 };
    };
    // What one pass of a watch found: the highest eligible record older than the span (found,
    // its number), and when the alarm is due again: after the span from the creation of the
    // oldest eligible record not yet older than it, or from now when there is none.
    struct AgeWalk {
        bool found { false };
        uint64_t sequence { 0 };
        uint64_t due { 0 };
    };
    template<typename Eligible>
    AgeWalk walkByAge(AgeWatch& watch, uint64_t now, uint64_t span, Eligible eligible);
    // The record the entry names, when it is still the stream's.
    MulticastFragment* madeRecord(const MadeRecord& made) const;
    // Lists the records anew from the table, oldest first, for watches whose spans changed.
    void relistRecordsByAge();
    // Lets go of the entries both watches and the fetch alarm passed.
    void trimRecordsByAge();
    void pushFragment(MulticastFragment* fragment);
    // Whether the fetch alarm is to fetch the record once it is due: not held, not given up, no
    // fetch under way, not yet delivered.
    bool isWanted(const MulticastFragment& record) const;
    void fetchRecord(MulticastFragment* fragment, uint64_t now);
    void advanceTo(uint64_t sequence);
    void onWindowAlarm(TaskAlarm* alarm, uint64_t now);
    void onRelayAlarm(TaskAlarm* alarm, uint64_t now);
    void onFetchAlarm(TaskAlarm* alarm, uint64_t now);
    void onFetchTimeoutAlarm(TaskAlarm* alarm, uint64_t now);
    void onAvailabilityAlarm(TaskAlarm* alarm, uint64_t now);
    void onPushRequestAlarm(TaskAlarm* alarm, uint64_t now);
    void onRemovalAlarm(TaskAlarm* alarm, uint64_t now);
    void startAlarm(TaskAlarm*& alarm, int32_t delay, void (MulticastStream::*task)(TaskAlarm*, uint64_t));

    RefPtr<Group> m_group;
    void* m_userContext { nullptr };
    RefPtr<ByteBuffer> m_streamId;
    RefPtr<ByteBuffer> m_descriptor;
    bool m_descriptorComplete { false };
    std::map<GroupNeighbor*, RefPtr<MulticastPartner>> m_partners;
    // Which partner slots are taken.
    std::vector<bool> m_partnerSlots;
    RefPtr<IndexList> m_pushOrder;
    RefPtr<IndexList> m_pushRequestOrder;
    RefPtr<IndexList> m_fetchOrder;
    RefPtr<IndexList> m_availabilityOrder;
    MulticastFragmentTable m_fragments;
    // Records let go of that nothing else holds, made again for new numbers.
    std::vector<RefPtr<MulticastFragment>> m_spareRecords;
    MulticastFragmentStore m_store;
    // The records in the order they were made (entries of records let go of stay until both
    // watches and the fetch alarm passed them), the position of the first entry, and the
    // watches of the window and relay alarms.
    std::deque<MadeRecord> m_recordsByAge;
    uint64_t m_recordsByAgeBase { 0 };
    AgeWatch m_windowWatch;
    AgeWatch m_relayWatch;
    // The position in that list of the first record the fetch alarm has not settled.
    uint64_t m_fetchCursor { 0 };
    // The numbers the fetch alarm's walk found still wanted; its memory serves every walk.
    std::vector<uint64_t> m_wantedRecords;
    // The numbers a partner's availability told that its records did not list yet.
    std::vector<std::pair<uint64_t, uint64_t>> m_newlyTold;
    MulticastNumberRanges m_received;
    RefPtr<ByteBuffer> m_outgoing;
    uint64_t m_windowStart { 0 };
    uint64_t m_nextToDeliver { 1 };
    uint64_t m_highestSeen { 0 };
    uint64_t m_availabilityVersion { 0 };
    bool m_attached { false };
    bool m_closed { false };
    bool m_partnersCreated { false };
    bool m_receiveDisabled { false };
    bool m_availabilityChanged { false };
    uint32_t m_pushCounter;
    uint32_t m_duplicates { 0 };
    uint64_t m_lastNewFragment { 0 };
    TaskAlarm* m_removalAlarm { nullptr };
    TaskAlarm* m_windowAlarm { nullptr };
    TaskAlarm* m_relayAlarm { nullptr };
    TaskAlarm* m_fetchAlarm { nullptr };
    // The time-outs of the fetches under way, earliest first (a heap), behind one alarm due at
    // the earliest: thousands of fetches a second make no alarm each. A fetch that ended
    // otherwise leaves its entry, passed over when it comes due or lets go of when it is the
    // earliest once the alarm fired, so that the alarm is due only at a fetch under way's time.
    struct FetchTimeout {
        uint64_t due;
        uint64_t fetchId;
        uint64_t sequence;
    };
    // Whether the entry's fetch is still under way: its record is there and fetches with it.
    bool isUnderWay(const FetchTimeout& timeout) const;
    std::vector<FetchTimeout> m_fetchTimeouts;
    std::vector<FetchTimeout> m_dueFetchTimeouts;
    size_t m_fetchTimeoutsCompactAt { kFetchTimeoutSlack };
    uint64_t m_lastFetchId { 0 };
    TaskAlarm* m_fetchTimeoutAlarm { nullptr };
    TaskAlarm* m_availabilityAlarm { nullptr };
    TaskAlarm* m_pushRequestAlarm { nullptr };
    MulticastSettings m_settings { 0, 8000, 2000, 100, 2500, false };
    uint32_t m_idleTimeout { 120000 };
    uint32_t m_fallbackFetchMargin { 0 };
    MulticastCounters m_counters;
};

} // namespace peer
