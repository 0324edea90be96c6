#include "net/peer/groups/MulticastStream.h"

#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/groups/MulticastPartner.h"
#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/RangeSet.h"

#include "foundation/memory/CodecAllocation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace peer {

namespace {

void moveToBack(IndexList& list, void* item)
{
    int32_t handle = list.find(item);
    if (handle > 0)
        list.moveToBack(handle);
}

void moveToFront(IndexList& list, void* item)
{
    int32_t handle = list.find(item);
    if (handle > 0)
        list.moveToFront(handle);
}

void removeFrom(IndexList& list, void* item)
{
    int32_t handle = list.find(item);
    if (handle > 0)
        list.removeAt(handle);
}

RefPtr<IndexList> partnerList()
{
    return makeRef<IndexList>(retainListItem, releaseListItem);
}

using NumberRange = std::pair<uint64_t, uint64_t>;

// The numbers of the ranges, from the floor up, that the taken ones do not hold, written over
// what the array held; both ascending and disjoint.
void without(const std::vector<NumberRange>& ranges, const std::vector<NumberRange>& taken, uint64_t floor, std::vector<NumberRange>& left)
{
    left.clear();
    size_t next = 0;
    for (const auto& [told, last] : ranges) {
        if (last < floor)
            continue;
        uint64_t first = std::max(told, floor);
        while (next < taken.size() && taken[next].second < first)
            ++next;
        uint64_t start = first;
        bool open = true;
        for (size_t i = next; i < taken.size() && taken[i].first <= last; ++i) {
            if (taken[i].first > start)
                left.emplace_back(start, taken[i].first - 1);
            if (taken[i].second >= last) {
                open = false;
                break;
            }
            start = taken[i].second + 1;
        }
        if (open)
            left.emplace_back(start, last);
    }
}

// Walks an order of partners where it lies, while the visit returns true: no copy of the list
// per fragment. Writing to a flow only queues what it sends, so no partner joins or leaves the
// list during a walk that writes; one taken out all the same ends the walk there. The visit
// first asks whether the partner is one to act on, which changes nothing; only a partner acted
// on is kept alive while it is.
template<typename Wanted, typename Act>
void forEachPartner(const IndexList& list, Wanted wanted, Act act)
{
    for (int32_t handle = list.next(IndexList::kHead); handle > 0; handle = list.next(handle)) {
        MulticastPartner* partner = itemAs<MulticastPartner>(list.itemAt(handle));
        if (!wanted(partner))
            continue;
        RefPtr<MulticastPartner> keep = keepAlive(partner);
        if (!act(partner))
            return;
    }
}

} // namespace

bool MulticastPartnerSet::insert(MulticastPartner* partner)
{
    // Small enough to go inline where holders are entered, one per number and partner told.
    uint32_t slot = partner->slot();
    if (slot >= kMaskSlots)
        return insertBeyondMask(partner);
    uint64_t bit = uint64_t(1) << slot;
    if (m_mask & bit)
        return false;
    m_mask |= bit;
    return true;
}

bool MulticastPartnerSet::insertBeyondMask(MulticastPartner* partner)
{
    if (count(partner))
        return false;
    if (!m_overflow)
        m_overflow = std::make_unique<std::vector<MulticastPartner*>>();
    m_overflow->push_back(partner);
    return true;
}

void MulticastPartnerSet::erase(MulticastPartner* partner)
{
    uint32_t slot = partner->slot();
    if (slot < kMaskSlots)
        m_mask &= ~(uint64_t(1) << slot);
    else if (m_overflow)
        std::erase(*m_overflow, partner);
}

size_t MulticastPartnerSet::count(MulticastPartner* partner) const
{
    uint32_t slot = partner->slot();
    if (slot < kMaskSlots)
        return (m_mask >> slot) & 1;
    return m_overflow ? size_t(std::count(m_overflow->begin(), m_overflow->end(), partner)) : 0;
}

MulticastFragmentSlab::MulticastFragmentSlab()
    : m_memory(static_cast<uint8_t*>(cryptoMalloc(kSize)))
{
}

MulticastFragmentSlab::~MulticastFragmentSlab()
{
    cryptoFree(m_memory);
}

uint8_t* MulticastFragmentSlab::take(uint32_t length)
{
    if (!m_memory || length > kSize - m_used)
        return nullptr;
    uint8_t* room = m_memory + m_used;
    m_used += length;
    return room;
}

RefPtr<MulticastFragmentSlab> MulticastFragmentStore::takeFreeSlab()
{
    // The oldest slab that only the store holds, wherever it lies: a fragment kept past the
    // window (a message waiting for its last piece, data a flow still sends) holds the oldest
    // slabs longer than the younger ones, and a store that waited for them made new slabs
    // while free ones lay behind them, growing for tens of seconds after the window was full.
    for (auto slab = m_slabs.begin(); slab != m_slabs.end(); ++slab) {
        if ((*slab)->referenceCount() != 1)
            continue;
        RefPtr<MulticastFragmentSlab> reused = std::move(*slab);
        m_slabs.erase(slab);
        reused->reset();
        return reused;
    }
    return {};
}

const uint8_t* MulticastFragmentStore::keep(const uint8_t* bytes, uint32_t length, RefPtr<MulticastFragmentSlab>* holder)
{
    if (!length || length > MulticastFragmentSlab::kSize)
        return nullptr;
    uint8_t* room = m_slabs.empty() ? nullptr : m_slabs.back()->take(length);
    if (!room) {
        RefPtr<MulticastFragmentSlab> next = takeFreeSlab();
        if (!next) {
            next = makeRef<MulticastFragmentSlab>();
            if (!next->isValid())
                return nullptr;
        }
        room = next->take(length);
        m_slabs.push_back(std::move(next));
    }
    std::memcpy(room, bytes, length);
    *holder = m_slabs.back();
    return room;
}

void MulticastNumberRanges::add(uint64_t first, uint64_t last)
{
    if (last < first)
        return;
    // Most numbers come at the top, above every range. The array stays ordered whatever waits:
    // waiting runs that overlap or touch the ranges added meanwhile join them when merged.
    if (m_ranges.empty() || first > m_ranges.back().second) {
        if (!m_ranges.empty() && m_ranges.back().second + 1 == first)
            m_ranges.back().second = last;
        else
            m_ranges.emplace_back(first, last);
        return;
    }
    m_waitingFloor = m_waiting.empty() ? first : std::min(m_waitingFloor, first);
    m_waiting.emplace_back(first, last);
    if (m_waiting.size() >= kWaitingLimit)
        settle();
}

void MulticastNumberRanges::settle() const
{
    if (m_waiting.empty())
        return;
    // Runs may overlap each other: sorted by their first numbers, the merge joins them.
    std::sort(m_waiting.begin(), m_waiting.end());
    merge(m_waiting);
    m_waiting.clear();
}

void MulticastNumberRanges::merge(const Ranges& ranges) const
{
    // The merged ranges are written to the array kept beside them, which then takes their place:
    // the two arrays serve every merge in turn, and once grown to the window's ranges allocate
    // nothing more.
    Ranges& merged = m_merged;
    merged.clear();
    merged.reserve(m_ranges.size() + ranges.size());
    const Ranges& into = m_ranges;
    // Each range joins the last one kept when it overlaps or touches it; none wraps (a range
    // ending at the top of the number line reaches any later one).
    auto touches = [&merged](const std::pair<uint64_t, uint64_t>& range) {
        return !merged.empty() && (merged.back().second >= range.first || merged.back().second + 1 == range.first);
    };
    auto keep = [&](const std::pair<uint64_t, uint64_t>& range) {
        if (range.second < range.first)
            return;
        if (touches(range)) {
            merged.back().second = std::max(merged.back().second, range.second);
            return;
        }
        merged.push_back(range);
    };
    // The held ranges up to a stop go over whole: those the last range kept reaches join it, and
    // the rest, of which no two touch, are copied as one run. A window of held ranges with a few
    // numbers filling holes among them costs a search per number and a copy, not a step per range.
    auto pass = [&](Ranges::const_iterator& held, Ranges::const_iterator stop) {
        while (held != stop && touches(*held))
            keep(*held++);
        merged.insert(merged.end(), held, stop);
        held = stop;
    };
    auto held = into.begin();
    for (const auto& range : ranges) {
        // The held ranges that start at or below this one's first number come before it.
        auto stop = std::upper_bound(held, into.end(), range.first,
            [](uint64_t first, const std::pair<uint64_t, uint64_t>& heldRange) { return first < heldRange.first; });
        pass(held, stop);
        keep(range);
    }
    pass(held, into.end());
    m_ranges.swap(merged);
}

void MulticastNumberRanges::addAll(const Ranges& ranges)
{
    if (ranges.empty())
        return;
    // Above everything held (the usual case), or one range: added as it comes.
    if (ranges.size() == 1 || m_ranges.empty() || ranges.front().first > m_ranges.back().second) {
        for (const auto& [first, last] : ranges)
            add(first, last);
        return;
    }
    settle();
    merge(ranges);
}

void MulticastNumberRanges::removeThrough(uint64_t number)
{
    // The window's bottom moves up every few milliseconds, and each time every partner's
    // recorded numbers are cut too: most hold nothing that low, which is told at once.
    if (!m_waiting.empty() && m_waitingFloor <= number) {
        // The numbers waiting are cut where they wait, not merged in first.
        std::erase_if(m_waiting, [number](const std::pair<uint64_t, uint64_t>& range) { return range.second <= number; });
        for (auto& range : m_waiting)
            range.first = std::max(range.first, number + 1);
        m_waitingFloor = number + 1;
    }
    if (m_ranges.empty() || m_ranges.front().first > number)
        return;
    auto kept = std::partition_point(m_ranges.begin(), m_ranges.end(), [number](const std::pair<uint64_t, uint64_t>& range) { return range.second <= number; });
    m_ranges.erase(m_ranges.begin(), kept);
    if (!m_ranges.empty())
        m_ranges.front().first = std::max(m_ranges.front().first, number + 1);
}

void MulticastFragmentTable::insert(RefPtr<MulticastFragment> record)
{
    uint64_t sequence = record->sequence();
    if (!m_count) {
        if (m_slots.empty())
            growTo(1);
        m_lowest = m_highest = sequence;
    } else {
        uint64_t lowest = std::min(sequence, m_lowest);
        uint64_t highest = std::max(sequence, m_highest);
        if (highest - lowest >= m_slots.size())
            growTo(highest - lowest + 1);
        m_lowest = lowest;
        m_highest = highest;
    }
    slot(sequence) = std::move(record);
    ++m_count;
}

void MulticastFragmentTable::growTo(uint64_t span)
{
    // A stream's window is some thousands of numbers: the first array holds that many.
    size_t size = std::max<size_t>(m_slots.size(), 4096);
    while (size < span)
        size *= 2;
    if (size == m_slots.size())
        return;
    std::vector<RefPtr<MulticastFragment>> slots(size);
    for (RefPtr<MulticastFragment>& record : m_slots) {
        if (!record)
            continue;
        size_t index = size_t(record->sequence() & (size - 1));
        slots[index] = std::move(record);
    }
    m_slots = std::move(slots);
}

MulticastFragment* MulticastFragmentTable::atOrAbove(uint64_t sequence) const
{
    if (!m_count || sequence > m_highest)
        return nullptr;
    for (uint64_t number = std::max(sequence, m_lowest);; ++number) {
        if (const RefPtr<MulticastFragment>& record = slot(number))
            return record.get();
    }
}

MulticastFragment* MulticastFragmentTable::before(uint64_t sequence) const
{
    if (!m_count || sequence <= m_lowest)
        return nullptr;
    for (uint64_t number = std::min(sequence - 1, m_highest);; --number) {
        if (const RefPtr<MulticastFragment>& record = slot(number))
            return record.get();
    }
}

void MulticastFragmentTable::clear()
{
    // Records held elsewhere outlive the table; the array goes with the stream's window.
    std::vector<RefPtr<MulticastFragment>>().swap(m_slots);
    m_count = 0;
    m_lowest = m_highest = 0;
}

std::vector<RefPtr<MulticastFragment>> MulticastFragmentTable::snapshot() const
{
    std::vector<RefPtr<MulticastFragment>> records;
    records.reserve(m_count);
    for (MulticastFragment* record = atOrAbove(m_lowest); record; record = after(record->sequence()))
        records.push_back(keepAlive(record));
    return records;
}

MulticastFragment::MulticastFragment(MulticastStream* stream, uint64_t sequence, uint64_t created)
    : m_sequence(sequence)
    , m_created(created)
    , m_stream(stream)
{
}

MulticastFragment::~MulticastFragment()
{
    cancelFetch();
    releaseData();
}

void MulticastFragment::releaseData()
{
    if (m_ownsData)
        cryptoFree(const_cast<uint8_t*>(m_bytes));
    m_ownsData = false;
    m_bytes = nullptr;
    m_length = 0;
    m_slab = RefPtr<MulticastFragmentSlab>();
}

void MulticastFragment::letGo()
{
    cancelFetch();
    m_flags = 0;
    m_toFollow = 0;
    m_held = false;
    m_gaveUp = false;
    releaseData();
    m_holders.clear();
    m_fetchedFrom.clear();
}

void MulticastFragment::reuse(uint64_t sequence, uint64_t created)
{
    letGo();
    m_sequence = sequence;
    m_created = created;
}

bool MulticastFragment::setData(MulticastPartner* partner, uint8_t flags, uint64_t toFollow, const uint8_t* bytes, uint32_t length)
{
    bool fetched = false;
    if (partner) {
        m_holders.insert(partner);
        if (partner == m_fetchPartner) {
            cancelFetch();
            fetched = true;
        }
    }
    if (m_held)
        return false;
    if (length) {
        // Kept in the stream's slabs when they can take it, else in memory of its own.
        const uint8_t* kept = m_stream->fragmentStore().keep(bytes, length, &m_slab);
        if (!kept) {
            auto* own = static_cast<uint8_t*>(cryptoMalloc(length));
            if (!own)
                return false;
            std::memcpy(own, bytes, length);
            kept = own;
            m_ownsData = true;
        }
        m_bytes = kept;
        m_length = length;
    }
    m_held = true;
    m_flags = flags;
    m_toFollow = toFollow;
    if (!partner)
        return true;
    MulticastCounters& counters = m_stream->counters();
    if (fetched) {
        counters.bytesRequestedFromPeers += length;
        ++counters.fragmentsRequestedFromPeers;
    } else {
        counters.bytesPushedFromPeers += length;
        ++counters.fragmentsPushedFromPeers;
    }
    return true;
}

bool MulticastFragment::startFetch(MulticastPartner* partner, int32_t timeout)
{
    cancelFetch();
    m_fetchId = m_stream->queueFetchTimeout(*this, timeout);
    if (!m_fetchId)
        return false;
    m_fetchPartner = partner;
    m_fetchedFrom.insert(partner);
    return true;
}

void MulticastFragment::cancelFetch()
{
    // The queued time-out stays, and is passed over: it names a fetch that is no more.
    m_fetchPartner = nullptr;
    m_fetchId = 0;
}

void MulticastFragment::forgetPartner(MulticastPartner* partner)
{
    m_holders.erase(partner);
    m_fetchedFrom.erase(partner);
    if (partner != m_fetchPartner)
        return;
    // A fetch the partner was serving ends now, as if it had timed out.
    cancelFetch();
    RefPtr<MulticastFragment> keep = keepAlive(this);
    m_stream->onFetchTimeout(this, partner);
}

void MulticastFragment::timeOutFetch()
{
    RefPtr<MulticastFragment> keep = keepAlive(this);
    MulticastPartner* partner = m_fetchPartner;
    cancelFetch();
    m_stream->onFetchTimeout(this, partner);
}

MulticastStream::MulticastStream(Group* group)
    : m_group(keepAlive(group))
    , m_descriptor(makeRef<ByteBuffer>())
    , m_pushOrder(partnerList())
    , m_pushRequestOrder(partnerList())
    , m_fetchOrder(partnerList())
    , m_availabilityOrder(partnerList())
    , m_outgoing(makeRef<ByteBuffer>())
    , m_pushCounter(group->manager()->random() % 8)
    , m_lastNewFragment(group->instance()->now())
{
}

MulticastStream::~MulticastStream()
{
    MulticastStream::stopAlarms();
}

uint64_t MulticastStream::now() const
{
    return m_group->instance()->now();
}

void MulticastStream::forget(TaskAlarm*& alarm)
{
    if (!alarm)
        return;
    alarm->cancel();
    RefCounted::release(alarm);
    alarm = nullptr;
}

void MulticastStream::restart(TaskAlarm* alarm)
{
    if (alarm)
        alarm->reschedule(0);
}

TaskAlarm* MulticastStream::schedule(int32_t delay, int32_t period, void (MulticastStream::*task)(TaskAlarm*, uint64_t))
{
    return m_group->instance()->scheduleAlarm(std::max(delay, 0), period, [this, task](TaskAlarm* alarm, uint64_t now) {
        RefPtr<MulticastStream> keep = keepAlive(this);
        (this->*task)(alarm, now);
    });
}

void MulticastStream::startAlarm(TaskAlarm*& alarm, int32_t delay, void (MulticastStream::*task)(TaskAlarm*, uint64_t))
{
    if (!alarm && !m_closed)
        alarm = schedule(delay, 0, task);
}

void MulticastStream::stopAlarms()
{
    for (TaskAlarm** alarm : { &m_removalAlarm, &m_windowAlarm, &m_relayAlarm, &m_fetchAlarm, &m_fetchTimeoutAlarm, &m_availabilityAlarm,
             &m_pushRequestAlarm })
        forget(*alarm);
    m_fetchTimeouts.clear();
}

void MulticastStream::setStreamId(const uint8_t* bytes, uint32_t length)
{
    m_streamId = makeRef<ByteBuffer>();
    m_streamId->append(bytes, length);
}

const ByteBuffer* MulticastStream::descriptor()
{
    if (m_descriptorComplete)
        return m_descriptor.get();
    if (!m_streamId)
        return nullptr;
    MulticastStreamDescriptor settings;
    settings.hasStreamId = true;
    settings.streamId.assign(m_streamId->data(), m_streamId->data() + m_streamId->length());
    settings.pushNeighborLimit = m_settings.pushNeighborLimit;
    settings.availabilityToAll = m_settings.availabilitySendToAll;
    settings.windowDuration = m_settings.windowDuration;
    settings.idleTimeout = m_idleTimeout;
    settings.availabilityUpdatePeriod = m_settings.availabilityUpdatePeriod;
    settings.fetchPeriod = m_settings.fetchPeriod;
    if (!appendDescriptorSettings(settings, m_descriptor.get()))
        return nullptr;
    m_descriptorComplete = true;
    return m_descriptor.get();
}

void MulticastStream::applyDescriptorSettings(const MulticastStreamDescriptor& settings)
{
    m_settings.pushNeighborLimit = settings.pushNeighborLimit;
    m_settings.availabilitySendToAll = settings.availabilityToAll;
    m_settings.windowDuration = uint32_t(std::min<uint64_t>(settings.windowDuration, UINT32_MAX));
    m_idleTimeout = uint32_t(std::min<uint64_t>(settings.idleTimeout, UINT32_MAX));
    m_settings.availabilityUpdatePeriod = uint32_t(std::min<uint64_t>(settings.availabilityUpdatePeriod, UINT32_MAX));
    m_settings.fetchPeriod = uint32_t(std::min<uint64_t>(settings.fetchPeriod, UINT32_MAX));
}

void MulticastStream::setWindowDuration(uint32_t ms)
{
    m_settings.windowDuration = std::max(ms, kShortestWindow);
    restart(m_windowAlarm);
}

void MulticastStream::setRelayMarginDuration(uint32_t ms)
{
    m_settings.relayMarginDuration = ms;
    restart(m_relayAlarm);
}

void MulticastStream::setIdleTimeout(uint32_t ms)
{
    m_idleTimeout = ms;
}

void MulticastStream::setAvailabilityUpdatePeriod(uint32_t ms)
{
    m_settings.availabilityUpdatePeriod = ms;
    restart(m_availabilityAlarm);
}

void MulticastStream::setFetchPeriod(uint32_t ms)
{
    m_settings.fetchPeriod = ms;
    restart(m_fetchAlarm);
}

void MulticastStream::setFallbackFetchMargin(uint32_t ms)
{
    m_fallbackFetchMargin = ms;
    restart(m_fetchAlarm);
}

void MulticastStream::applySettings(const MulticastSettings& settings)
{
    setPushNeighborLimit(settings.pushNeighborLimit);
    setWindowDuration(settings.windowDuration);
    setRelayMarginDuration(settings.relayMarginDuration);
    setAvailabilityUpdatePeriod(settings.availabilityUpdatePeriod);
    setFetchPeriod(settings.fetchPeriod);
    setAvailabilitySendToAll(settings.availabilitySendToAll);
}

MulticastRates MulticastStream::rates() const
{
    MulticastRates rates;
    for (const auto& [neighbor, partner] : m_partners) {
        rates.fragmentSend += partner->fragmentSendRate();
        rates.controlSend += partner->controlSendRate();
        rates.fragmentReceive += partner->fragmentReceiveRate();
        rates.controlReceive += partner->controlReceiveRate();
    }
    return rates;
}

void MulticastStream::closePartners()
{
    std::vector<RefPtr<MulticastPartner>> partners;
    for (const auto& [neighbor, partner] : m_partners)
        partners.push_back(partner);
    for (const RefPtr<MulticastPartner>& partner : partners)
        partner->close();
}

void MulticastStream::close()
{
    RefPtr<MulticastStream> keep = keepAlive(this);
    m_closed = true;
    m_attached = false;
    closePartners();
    stopAlarms();
    m_fragments.clear();
    m_recordsByAge.clear();
    m_windowWatch = AgeWatch();
    m_relayWatch = AgeWatch();
    m_fetchCursor = m_recordsByAgeBase = 0;
    m_spareRecords.clear();
    m_store.clear();
    m_received.clear();
    if (m_streamId)
        m_group->removeStream(this, *m_streamId);
}

void MulticastStream::closeLater()
{
    if (m_removalAlarm)
        return;
    m_removalAlarm = schedule(int32_t(kRemovalDelay), 0, &MulticastStream::onRemovalAlarm);
}

void MulticastStream::onRemovalAlarm(TaskAlarm*, uint64_t)
{
    // The base close: an end's own close would only start this alarm again.
    MulticastStream::close();
}

void MulticastStream::startPushRequests()
{
    m_availabilityChanged = true;
    startAlarm(m_pushRequestAlarm, kPushRequestPeriod, &MulticastStream::onPushRequestAlarm);
}

void MulticastStream::ensurePartners()
{
    if (m_partnersCreated || m_closed)
        return;
    m_partnersCreated = true;
    for (const RefPtr<GroupNeighbor>& neighbor : m_group->ring())
        ensurePartner(neighbor.get());
}

MulticastPartner* MulticastStream::ensurePartner(GroupNeighbor* neighbor)
{
    return partner(neighbor, true);
}

MulticastPartner* MulticastStream::partner(GroupNeighbor* neighbor, bool create)
{
    auto found = m_partners.find(neighbor);
    if (found != m_partners.end())
        return found->second.get();
    if (!create || m_closed || !neighbor || neighbor->isClosed() || !neighbor->isJoined())
        return nullptr;
    RefPtr<MulticastPartner> partner = makeRef<MulticastPartner>(this, neighbor);
    m_partners.emplace(neighbor, partner);
    m_pushOrder->append(partner.get());
    m_availabilityOrder->append(partner.get());
    m_pushRequestOrder->prepend(partner.get());
    m_fetchOrder->prepend(partner.get());
    if (!partner->openControl()) {
        partner->close();
        return nullptr;
    }
    sendAvailability(partner.get());
    return partner->isClosed() ? nullptr : partner.get();
}

void MulticastStream::closePartnerOf(GroupNeighbor* neighbor)
{
    auto found = m_partners.find(neighbor);
    if (found == m_partners.end())
        return;
    RefPtr<MulticastPartner> partner = found->second;
    partner->close();
}

void MulticastStream::forgetPartner(MulticastPartner* partner)
{
    auto found = m_partners.find(partner->neighbor());
    if (found == m_partners.end() || found->second.get() != partner)
        return;
    RefPtr<MulticastStream> keep = keepAlive(this);
    RefPtr<MulticastPartner> keepPartner = found->second;
    m_partners.erase(found);
    for (IndexList* list : { m_pushOrder.get(), m_pushRequestOrder.get(), m_fetchOrder.get(), m_availabilityOrder.get() })
        removeFrom(*list, partner);
    for (const RefPtr<MulticastFragment>& record : m_fragments.snapshot())
        record->forgetPartner(partner);
    restart(m_pushRequestAlarm);
}

uint32_t MulticastStream::takePartnerSlot()
{
    auto free = std::find(m_partnerSlots.begin(), m_partnerSlots.end(), false);
    uint32_t slot = uint32_t(free - m_partnerSlots.begin());
    if (free == m_partnerSlots.end())
        m_partnerSlots.push_back(true);
    else
        *free = true;
    return slot;
}

void MulticastStream::releasePartnerSlot(uint32_t slot)
{
    if (slot < m_partnerSlots.size())
        m_partnerSlots[slot] = false;
}

void MulticastStream::movePartnerToBackOfFetchOrder(MulticastPartner* partner)
{
    if (partner)
        moveToBack(*m_fetchOrder, partner);
}

MulticastFragment* MulticastStream::fragment(uint64_t sequence, bool create)
{
    if (MulticastFragment* found = m_fragments.find(sequence))
        return found;
    if (!create || m_closed || sequence < m_nextToDeliver)
        return nullptr;
    // The records span at most the table's limit, four record windows: a number that far below
    // the newest record gets none (as one below the delivery point), and one that far above the
    // oldest lets the records below its span go, as too many records do.
    if (!m_fragments.fits(sequence)) {
        if (sequence < m_fragments.highest())
            return nullptr;
        dropBelow(sequence - MulticastFragmentTable::kLargestSpan);
        if (m_closed || !m_fragments.fits(sequence) || sequence < m_nextToDeliver)
            return nullptr;
    }
    RefPtr<MulticastFragment> record;
    if (m_spareRecords.empty()) {
        record = makeRef<MulticastFragment>(this, sequence, now());
    } else {
        record = std::move(m_spareRecords.back());
        m_spareRecords.pop_back();
        record->reuse(sequence, now());
    }
    MulticastFragment* made = record.get();
    // Entries of records let go of wait for the watches to pass them; should they pile up (no
    // alarm passes them before the first fragment), the list is made again from the table.
    if (m_recordsByAge.size() > 2 * m_fragments.size() + kSpareRecords)
        relistRecordsByAge();
    m_fragments.insert(std::move(record));
    m_recordsByAge.push_back({ sequence, made->created() });
    return made;
}

int MulticastStream::onFragment(MulticastPartner* partner, uint8_t flags, uint64_t sequence, uint64_t toFollow,
    const uint8_t* bytes, uint32_t length)
{
    if (m_closed || (partner && m_receiveDisabled) || (length && !bytes))
        return -1;
    RefPtr<MulticastStream> keep = keepAlive(this);
    startAlarm(m_windowAlarm, int32_t(timeSpan(m_settings.windowDuration)), &MulticastStream::onWindowAlarm);
    startAlarm(m_relayAlarm, int32_t(timeSpan(uint64_t(m_settings.windowDuration) + m_settings.relayMarginDuration)),
        &MulticastStream::onRelayAlarm);
    RefPtr<MulticastFragment> record = keepAlive(fragment(sequence, true));
    if (!record)
        return -1;
    bool fetched = partner && record->fetchPartner() == partner;
    bool taken = record->setData(partner, flags, toFollow, bytes, length);
    // The partner that answered a fetch goes first for the next one, whether or not another
    // pushed the fragment meanwhile.
    if (fetched)
        moveToFront(*m_fetchOrder, partner);
    if (!taken) {
        if (!record->isHeld())
            return -1;
        ++m_duplicates;
        if (partner && !record->fetchedFrom().count(partner)) {
            // A partner pushing what this node holds pushes one residue class too many.
            partner->clearPushBit(sequence);
            moveToBack(*m_pushRequestOrder, partner);
        }
        return 1;
    }
    ++m_availabilityVersion;
    m_availabilityChanged = true;
    m_received.add(sequence);
    m_lastNewFragment = now();
    m_highestSeen = std::max(m_highestSeen, sequence);
    startAlarm(m_availabilityAlarm, int32_t(timeSpan(m_settings.availabilityUpdatePeriod)), &MulticastStream::onAvailabilityAlarm);
    ensurePartners();
    pushFragment(record.get());
    if (m_attached && m_group->listener())
        m_group->listener()->onStreamFragmentArrived(this, m_userContext, sequence);
    if (!m_closed)
        deliver(record.get());
    // Fragments pushed far ahead make records as availability does: as many are kept.
    if (m_highestSeen > kRecordWindow && m_fragments.size() > kRecordWindow)
        dropBelow(m_highestSeen - kRecordWindow);
    return 0;
}

void MulticastStream::pushFragment(MulticastFragment* record)
{
    uint32_t limit = m_settings.pushNeighborLimit;
    if (!limit)
        return;
    uint64_t pushes = 0;
    forEachPartner(
        *m_pushOrder, [&](MulticastPartner* partner) { return partner->wantsPush(record->sequence()); },
        [&](MulticastPartner* partner) {
            if (!partner->sendFragment(record))
                return true;
            m_counters.bytesPushedToPeers += record->data().length();
            ++m_counters.fragmentsPushedToPeers;
            return ++pushes <= limit;
        });
}

void MulticastStream::sendAvailability(MulticastPartner* partner)
{
    if (partner)
        partner->sendAvailability(m_received.ranges(), m_availabilityVersion);
}

ByteBuffer& MulticastStream::outgoingMessage()
{
    m_outgoing->setLength(0);
    return *m_outgoing;
}

void MulticastStream::onAvailability(MulticastPartner* partner, const RangeSet& available)
{
    std::vector<NumberRange> ranges;
    available.copyRangesTo(&ranges);
    if (!ranges.empty())
        takeAvailability(partner, ranges);
}

void MulticastStream::takeAvailability(MulticastPartner* partner, const MulticastNumberRanges::Ranges& told)
{
    RefPtr<MulticastStream> keep = keepAlive(this);
    // A partner tells much the same numbers again and again (every availability period): those
    // whose records already list it are skipped, since entering them again changes nothing (the
    // record is there, the highest seen covers it, and with a holder no fetch alarm starts).
    // The sets are worked on as arrays of ranges: no range object per range and message, and the
    // numbers told are read where they lie, those below the delivery point passed over.
    if (told.empty() || told.back().second < m_nextToDeliver)
        return;
    ensurePartners();
    if (partner && m_nextToDeliver)
        partner->recordedAvailability().removeThrough(m_nextToDeliver - 1);
    static const MulticastNumberRanges::Ranges kNothingTaken;
    // The array kept for the numbers to enter serves every message.
    std::vector<NumberRange> ranges = std::move(m_newlyTold);
    without(told, partner ? partner->recordedAvailability().ranges() : kNothingTaken, m_nextToDeliver, ranges);
    bool stopped = false;
    for (auto range = ranges.rbegin(); range != ranges.rend() && !stopped && !m_closed; ++range) {
        for (uint64_t number = range->second;; --number) {
            // Most numbers have their records already: looked up in place before one is made.
            MulticastFragment* record = m_fragments.find(number);
            if (!record)
                record = fragment(number, true);
            if (!record) {
                stopped = true;
                break;
            }
            m_highestSeen = std::max(m_highestSeen, number);
            if (!m_receiveDisabled && !m_fetchAlarm && number >= m_nextToDeliver && !record->isHeld() && record->holders().empty())
                startAlarm(m_fetchAlarm, int32_t(timeSpan(m_settings.fetchPeriod)), &MulticastStream::onFetchAlarm);
            if (partner)
                record->holders().insert(partner);
            if (number == range->first)
                break;
        }
    }
    // A walk cut short leaves its numbers to be entered next time. The recorded numbers with the
    // ones entered now are all the numbers told.
    if (partner && !stopped && !m_closed)
        partner->recordedAvailability().addAll(ranges);
    m_newlyTold = std::move(ranges);
    if (m_highestSeen > kRecordWindow && m_fragments.size() > kRecordWindow)
        dropBelow(m_highestSeen - kRecordWindow);
}

void MulticastStream::dropBelow(uint64_t sequence)
{
    bool removedAny = false;
    uint64_t lastRemoved = 0;
    m_fragments.removeThrough(sequence, [&](RefPtr<MulticastFragment>& record) {
        lastRemoved = record->sequence();
        record->cancelFetch();
        removedAny = true;
        // A spare keeps nothing of its old number: its data would hold its slab, and the slabs
        // after it, from being used again for as long as it waits.
        if (record->referenceCount() == 1 && m_spareRecords.size() < kSpareRecords && !m_closed) {
            record->letGo();
            m_spareRecords.push_back(std::move(record));
        }
    });
    m_received.removeThrough(sequence);
    // Numbers whose records are gone are entered anew when a partner tells them again.
    for (const auto& [neighbor, partner] : m_partners)
        partner->recordedAvailability().removeThrough(sequence);
    if (!m_fragments.empty())
        m_windowStart = m_fragments.lowest();
    else if (removedAny)
        m_windowStart = saturatingAdd(lastRemoved, 1);
    m_windowStart = std::max(m_windowStart, sequence);
    m_nextToDeliver = std::max(m_nextToDeliver, m_windowStart);
}

bool MulticastStream::isWanted(const MulticastFragment& record) const
{
    return !record.isHeld() && !record.gaveUp() && !record.isFetching() && record.sequence() >= m_nextToDeliver;
}

void MulticastStream::onFetchAlarm(TaskAlarm* alarm, uint64_t now)
{
    uint64_t nextCheck = now + timeSpan(m_settings.fetchPeriod);
    bool pending = false;
    // Records come due in the order they were made: the walk goes from where it stopped last to
    // the first record still wanted that is not due yet. A record passed is settled for the
    // alarm: it is held, gave up, is being fetched (a fetch that ends without the fragment asks
    // the next partner at once, or gives up), lies below the delivery point, or is fetched now.
    // Those due are fetched in the order of their numbers, looked up again as their turn comes:
    // a record let go of meanwhile lies below the delivery point, and is passed over.
    std::vector<uint64_t> wanted = std::move(m_wantedRecords);
    wanted.clear();
    uint64_t end = m_recordsByAgeBase + m_recordsByAge.size();
    m_fetchCursor = std::max(m_fetchCursor, m_recordsByAgeBase);
    for (; m_fetchCursor < end; ++m_fetchCursor) {
        const MadeRecord& made = m_recordsByAge[size_t(m_fetchCursor - m_recordsByAgeBase)];
        MulticastFragment* record = madeRecord(made);
        if (!record || !isWanted(*record))
            continue;
        uint64_t due = made.created + timeSpan(m_settings.fetchPeriod);
        if (timeBefore(now, due - 20)) {
            pending = true;
            if (timeBefore(due, nextCheck))
                nextCheck = due;
            break;
        }
        wanted.push_back(made.sequence);
    }
    std::sort(wanted.begin(), wanted.end());
    for (uint64_t sequence : wanted) {
        if (m_closed)
            break;
        RefPtr<MulticastFragment> record = keepAlive(m_fragments.find(sequence));
        if (record && isWanted(*record))
            fetchRecord(record.get(), now);
    }
    m_wantedRecords = std::move(wanted);
    if (pending && !m_closed && alarm == m_fetchAlarm) {
        alarm->setDue(nextCheck);
        return;
    }
    if (alarm == m_fetchAlarm)
        forget(m_fetchAlarm);
}

void MulticastStream::fetchRecord(MulticastFragment* record, uint64_t now)
{
    uint64_t deadline = record->created() + timeSpan(m_settings.windowDuration);
    if (timeBefore(now, deadline - m_fallbackFetchMargin)) {
        bool requested = false;
        forEachPartner(
            *m_fetchOrder,
            [&](MulticastPartner* partner) {
                return timeBefore(now + partner->fetchRtt(), deadline) && partner->holds(record->sequence());
            },
            [&](MulticastPartner* partner) {
                if (!partner->requestFragment(record, kFetchStartLimit))
                    return true;
                moveToBack(*m_fetchOrder, partner);
                requested = true;
                return false;
            });
        if (requested)
            return;
    }
    record->setGaveUp();
    MulticastStreamSubscriber* subscriber = asSubscriber();
    if (m_attached && m_fallbackFetchMargin && subscriber && m_group->listener())
        m_group->listener()->onStreamFragmentRequest(subscriber, m_userContext, record->sequence());
}

namespace {

// Orders a heap of fetch time-outs earliest first (on the wrapping clock), then by fetch.
template<typename Timeout>
bool laterTimeout(const Timeout& a, const Timeout& b)
{
    if (a.due != b.due)
        return timeBefore(b.due, a.due);
    return a.fetchId > b.fetchId;
}

} // namespace

uint64_t MulticastStream::queueFetchTimeout(const MulticastFragment& record, int32_t timeout)
{
    int32_t delay = std::max(timeout, 0);
    uint64_t due = now() + uint64_t(delay);
    if (!m_fetchTimeoutAlarm) {
        m_fetchTimeoutAlarm = schedule(delay, 0, &MulticastStream::onFetchTimeoutAlarm);
        if (!m_fetchTimeoutAlarm)
            return 0;
    } else if (timeBefore(due, m_fetchTimeoutAlarm->due())) {
        m_fetchTimeoutAlarm->setDue(due);
    }
    if (m_fetchTimeouts.size() >= m_fetchTimeoutsCompactAt) {
        std::erase_if(m_fetchTimeouts, [this](const FetchTimeout& timeout) { return !isUnderWay(timeout); });
        std::make_heap(m_fetchTimeouts.begin(), m_fetchTimeouts.end(), laterTimeout<FetchTimeout>);
        m_fetchTimeoutsCompactAt = std::max(kFetchTimeoutSlack, 2 * m_fetchTimeouts.size());
    }
    // Numbers of fetches do not run out: one a microsecond would last half a million years.
    uint64_t fetchId = ++m_lastFetchId;
    m_fetchTimeouts.push_back({ due, fetchId, record.sequence() });
    std::push_heap(m_fetchTimeouts.begin(), m_fetchTimeouts.end(), laterTimeout<FetchTimeout>);
    return fetchId;
}

uint64_t MulticastStream::fetchTimeoutDue() const
{
    return m_fetchTimeoutAlarm ? m_fetchTimeoutAlarm->due() : 0;
}

bool MulticastStream::isUnderWay(const FetchTimeout& timeout) const
{
    MulticastFragment* record = m_fragments.find(timeout.sequence);
    return record && record->fetchId() == timeout.fetchId;
}

void MulticastStream::onFetchTimeoutAlarm(TaskAlarm* alarm, uint64_t now)
{
    if (alarm != m_fetchTimeoutAlarm)
        return;
    // The time-outs due now are taken out first: a fetch that one of them starts again queues
    // its own, which waits for the alarm's next firing.
    std::vector<FetchTimeout> due = std::move(m_dueFetchTimeouts);
    due.clear();
    while (!m_fetchTimeouts.empty() && !timeBefore(now, m_fetchTimeouts.front().due)) {
        std::pop_heap(m_fetchTimeouts.begin(), m_fetchTimeouts.end(), laterTimeout<FetchTimeout>);
        due.push_back(m_fetchTimeouts.back());
        m_fetchTimeouts.pop_back();
    }
    for (const FetchTimeout& timeout : due) {
        if (m_closed)
            break;
        // A record let go of, or one whose fetch ended or started again, is passed over.
        if (isUnderWay(timeout))
            m_fragments.find(timeout.sequence)->timeOutFetch();
    }
    m_dueFetchTimeouts = std::move(due);
    if (m_closed || alarm != m_fetchTimeoutAlarm)
        return;
    // Most fetches end with their fragment long before their time-outs: the entries of those
    // that ended go now, so that the alarm wakes only when a fetch under way is due, not at
    // every ended one's time.
    while (!m_fetchTimeouts.empty() && !isUnderWay(m_fetchTimeouts.front())) {
        std::pop_heap(m_fetchTimeouts.begin(), m_fetchTimeouts.end(), laterTimeout<FetchTimeout>);
        m_fetchTimeouts.pop_back();
    }
    if (m_fetchTimeouts.empty()) {
        forget(m_fetchTimeoutAlarm);
        return;
    }
    alarm->setDue(m_fetchTimeouts.front().due);
}

void MulticastStream::onFetchTimeout(MulticastFragment* record, MulticastPartner* partner)
{
    RefPtr<MulticastStream> keep = keepAlive(this);
    if (partner)
        moveToBack(*m_fetchOrder, partner);
    if (m_closed || record->isHeld() || record->sequence() < m_nextToDeliver || m_fragments.find(record->sequence()) != record)
        return;
    fetchRecord(record, now());
}

void MulticastStream::advanceTo(uint64_t sequence)
{
    RefPtr<MulticastStream> keep = keepAlive(this);
    deliver(nullptr);
    while (!m_closed && m_nextToDeliver < sequence) {
        m_nextToDeliver = m_nextToDeliver + 1;
        MulticastFragment* next = m_fragments.atOrAbove(m_nextToDeliver);
        if (!next)
            m_nextToDeliver = sequence;
        else if (next->sequence() > m_nextToDeliver)
            m_nextToDeliver = std::min(next->sequence(), sequence);
        deliver(nullptr);
    }
}

MulticastFragment* MulticastStream::madeRecord(const MadeRecord& made) const
{
    MulticastFragment* record = m_fragments.find(made.sequence);
    return record && record->created() == made.created ? record : nullptr;
}

void MulticastStream::relistRecordsByAge()
{
    m_recordsByAge.clear();
    for (MulticastFragment* record = m_fragments.atOrAbove(m_fragments.lowest()); record; record = m_fragments.after(record->sequence()))
        m_recordsByAge.push_back({ record->sequence(), record->created() });
    // Made at the same time, records stay in number order.
    std::stable_sort(m_recordsByAge.begin(), m_recordsByAge.end(),
        [](const MadeRecord& a, const MadeRecord& b) { return timeBefore(a.created, b.created); });
    m_recordsByAgeBase = 0;
    m_fetchCursor = 0;
    // What the watches knew is found again as they pass the records anew.
    uint64_t window = timeSpan(m_settings.windowDuration);
    uint64_t relay = timeSpan(uint64_t(m_settings.windowDuration) + m_settings.relayMarginDuration);
    m_windowWatch = AgeWatch();
    m_windowWatch.span = window;
    m_relayWatch = AgeWatch();
    m_relayWatch.span = relay;
}

void MulticastStream::trimRecordsByAge()
{
    // Records the fetch alarm has not come to yet stay listed while they may still be wanted:
    // without fetches (a publisher, or a stream told no numbers) it would keep them all.
    uint64_t end = m_recordsByAgeBase + m_recordsByAge.size();
    m_fetchCursor = std::max(m_fetchCursor, m_recordsByAgeBase);
    for (; m_fetchCursor < end; ++m_fetchCursor) {
        MulticastFragment* record = madeRecord(m_recordsByAge[size_t(m_fetchCursor - m_recordsByAgeBase)]);
        if (record && isWanted(*record))
            break;
    }
    uint64_t passed = std::min({ m_windowWatch.cursor, m_relayWatch.cursor, m_fetchCursor });
    while (!m_recordsByAge.empty() && m_recordsByAgeBase < passed) {
        m_recordsByAge.pop_front();
        ++m_recordsByAgeBase;
    }
}

template<typename Eligible>
MulticastStream::AgeWalk MulticastStream::walkByAge(AgeWatch& watch, uint64_t now, uint64_t span, Eligible eligible)
{
    // Records made with a shorter span passed may be younger than a longer one: the watches
    // start again.
    if (m_windowWatch.span != timeSpan(m_settings.windowDuration)
        || m_relayWatch.span != timeSpan(uint64_t(m_settings.windowDuration) + m_settings.relayMarginDuration))
        relistRecordsByAge();
    // The record found last is let go of only with every record below it: none is left then.
    if (watch.found && !m_fragments.find(watch.sequence))
        watch.found = false;
    auto take = [&watch](uint64_t sequence) {
        if (!watch.found || sequence > watch.sequence) {
            watch.found = true;
            watch.sequence = sequence;
        }
    };
    // Records that grew older than the span while not eligible may have become so since: only a
    // new fragment or delivery makes them so.
    if (!watch.waiting.empty() && (watch.checkedVersion != m_availabilityVersion || watch.checkedDelivered != m_nextToDeliver)) {
        std::erase_if(watch.waiting, [&](uint64_t sequence) {
            MulticastFragment* record = m_fragments.find(sequence);
            if (!record || (watch.found && sequence <= watch.sequence))
                return true;
            if (!eligible(*record))
                return false;
            take(sequence);
            return true;
        });
    }
    watch.checkedVersion = m_availabilityVersion;
    watch.checkedDelivered = m_nextToDeliver;
    uint64_t end = m_recordsByAgeBase + m_recordsByAge.size();
    for (; watch.cursor < end; ++watch.cursor) {
        const MadeRecord& made = m_recordsByAge[size_t(watch.cursor - m_recordsByAgeBase)];
        if (timeBefore(now, made.created + span))
            break;
        MulticastFragment* record = madeRecord(made);
        if (!record)
            continue;
        if (eligible(*record))
            take(made.sequence);
        else if (!watch.found || made.sequence > watch.sequence)
            watch.waiting.push_back(made.sequence);
    }
    AgeWalk walk { watch.found, watch.sequence, now + span };
    for (uint64_t position = watch.cursor; position < end; ++position) {
        const MadeRecord& made = m_recordsByAge[size_t(position - m_recordsByAgeBase)];
        MulticastFragment* record = madeRecord(made);
        if (record && eligible(*record)) {
            walk.due = made.created + span;
            break;
        }
    }
    return walk;
}

void MulticastStream::onWindowAlarm(TaskAlarm* alarm, uint64_t now)
{
    AgeWalk walk = walkByAge(m_windowWatch, now, timeSpan(m_settings.windowDuration),
        [](const MulticastFragment& record) { return record.isHeld(); });
    trimRecordsByAge();
    if (walk.found)
        advanceTo(walk.sequence);
    if (m_closed || alarm != m_windowAlarm)
        return;
    alarm->setDue(walk.due);
}

void MulticastStream::onRelayAlarm(TaskAlarm* alarm, uint64_t now)
{
    uint64_t span = timeSpan(uint64_t(m_settings.windowDuration) + m_settings.relayMarginDuration);
    uint64_t delivered = m_nextToDeliver;
    AgeWalk walk = walkByAge(m_relayWatch, now, span, [delivered](const MulticastFragment& record) {
        return record.isHeld() && record.sequence() < delivered && !(record.flags() & EndOfStreamFragment);
    });
    trimRecordsByAge();
    if (walk.found)
        dropBelow(walk.sequence);
    if (m_closed || alarm != m_relayAlarm)
        return;
    alarm->setDue(walk.due);
}

void MulticastStream::onAvailabilityAlarm(TaskAlarm* alarm, uint64_t)
{
    if (alarm != m_availabilityAlarm)
        return;
    if (m_closed || m_received.empty()) {
        forget(m_availabilityAlarm);
        return;
    }
    std::vector<RefPtr<MulticastPartner>> partners = snapshotOf<MulticastPartner>(*m_availabilityOrder);
    if (m_settings.availabilitySendToAll) {
        for (const RefPtr<MulticastPartner>& partner : partners)
            sendAvailability(partner.get());
        forget(m_availabilityAlarm);
        return;
    }
    for (const RefPtr<MulticastPartner>& partner : partners) {
        if (!partner->sendAvailability(m_received.ranges(), m_availabilityVersion))
            continue;
        moveToBack(*m_availabilityOrder, partner.get());
        if (alarm == m_availabilityAlarm)
            alarm->reschedule(int32_t(timeSpan(m_settings.availabilityUpdatePeriod)));
        return;
    }
    forget(m_availabilityAlarm);
}

void MulticastStream::onPushRequestAlarm(TaskAlarm* alarm, uint64_t)
{
    if (alarm != m_pushRequestAlarm)
        return;
    if (m_closed) {
        forget(m_pushRequestAlarm);
        return;
    }
    if (!m_availabilityChanged) {
        alarm->reschedule(kPushRequestPeriod);
        return;
    }
    for (const RefPtr<MulticastPartner>& partner : snapshotOf<MulticastPartner>(*m_pushRequestOrder)) {
        if (!partner->setPushBit(m_pushCounter))
            continue;
        m_availabilityChanged = false;
        moveToBack(*m_pushRequestOrder, partner.get());
        ++m_pushCounter;
        break;
    }
    if (alarm == m_pushRequestAlarm)
        alarm->reschedule(int32_t(kPushRequestPeriod + m_group->manager()->random() % 100));
}

} // namespace peer
